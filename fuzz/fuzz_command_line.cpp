// Fuzz target: any argument vector (the input split at NUL bytes) through the option parser.
#include <cstdio>
#include <cstdlib>

#include "tests/support/command_line_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunCommandLine({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_command_line: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
