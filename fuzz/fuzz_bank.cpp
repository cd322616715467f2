// Fuzz target: "standard.bnk" through the load, the bank parse, name resolution and timbre
// programming.
#include <cstdio>
#include <cstdlib>

#include "tests/support/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunBank({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_bank: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
