// The front end of a program built without the window (TITLESHOW_WINDOW=OFF): the show runs
// headless only, and a run that asks for the window is a usage error, as with no display.
#include "io/messages.h"
#include "window/window.h"

namespace ts {

int RunWindow(const Options&) {
    Say("cannot open a window (the window is not built into this program); use --headless to "
        "run without one");
    return 2;
}

bool AudioDeviceNames(std::vector<std::string>&, std::string& error) {
    error =
        "cannot list the sound devices (the window and its sound are not built into this "
        "program)";
    return false;
}

}  // namespace ts
