// Fuzz target: "test.rol" through the load, the song parse, the FM start-up and two passes of the
// sequencer.
#include <cstdio>
#include <cstdlib>

#include "tests/support/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = ts::fuzz::RunSong({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_song: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
