// File access for the loaders: seek, load a whole file.
#include <algorithm>

#include "state/show.h"

namespace ts {

DosResult SeekToStart(Show& show, uint16_t handle) {
    return show.pc.Dos().Seek(handle, 0, 0);
}

DosResult SeekToEnd(Show& show, uint16_t handle) {
    return show.pc.Dos().Seek(handle, 2, 0);
}

void LoadWholeFile(Show& show, uint16_t name, FarPtr destination, uint16_t capacity) {
    Pc& pc = show.pc;
    // Access mode 2 (read and write): a file DOS opens only for reading counts as missing.
    const DosResult open = pc.Dos().Open(show.dataSegment.Far(name), 2);
    if (open.carry) return;
    show.shell.fileHandle = open.ax;
    // Only the low 16 bits of the size are used; the read stops at the destination's capacity.
    show.shell.fileLength = SeekToEnd(show, show.shell.fileHandle).ax;
    SeekToStart(show, show.shell.fileHandle);
    const uint16_t count = std::min(show.shell.fileLength, capacity);
    pc.Dos().Read(show.shell.fileHandle, count, destination);
    pc.Dos().Close(show.shell.fileHandle);
}

}  // namespace ts
