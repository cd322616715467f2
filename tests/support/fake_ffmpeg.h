// A stand-in for ffmpeg: a shell script of that name in a folder the test puts first on the
// PATH, which reads the picture (descriptor 3) and the sound (4) as the test wants and writes
// what it likes to the output (5, also its last argument, "file:/dev/fd/5").
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace ts::testing_support {

// Writes `folder`/ffmpeg (making the folder) running `script` under /bin/sh, executable by its
// owner. Returns the folder, for the PATH.
inline std::filesystem::path WriteFakeFfmpeg(const std::filesystem::path& folder,
                                             const std::string& script) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "ffmpeg";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    return folder;
}

}  // namespace ts::testing_support
