// Fuzz target: a Creative Voice File image through the voice driver.
#include <cstdio>
#include <cstdlib>

#include "tests/support/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunVoice({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_voice: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
