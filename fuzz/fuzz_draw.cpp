// Fuzz target: run-length sprites, pictures and blocks at any position through every draw.
#include <cstdio>
#include <cstdlib>

#include "tests/support/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunDraw({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_draw: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
