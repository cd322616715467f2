// Fuzz target: any byte stream on port 60h through the keyboard handler.
#include <cstdio>
#include <cstdlib>

#include "tests/support/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunKeyboard({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_keyboard: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
