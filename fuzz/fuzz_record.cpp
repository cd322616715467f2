// Fuzz target: the numbered instrument record files through their loader.
#include <cstdio>
#include <cstdlib>

#include "tests/support/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunRecordFile({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_record: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
