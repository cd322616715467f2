// What the text screen shows, as UTF-8 text: the screen that the dumps print on, read back the
// way a person would copy it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts {

// One glyph of code page 437 as UTF-8: the ASCII range as itself, the control bytes as the
// symbols the screen shows for them, a NUL cell as a space.
std::string Cp437ToUtf8(uint8_t ch);

// Everything the text screen shows from now on: the rows that scroll off the top, in order, and
// then the rows of the screen itself down to the last one written or passed by the cursor. Each
// row becomes a line of UTF-8 with its trailing spaces trimmed.
class ScreenTranscript {
  public:
    explicit ScreenTranscript(Pc& pc);
    ~ScreenTranscript();
    ScreenTranscript(const ScreenTranscript&) = delete;
    ScreenTranscript& operator=(const ScreenTranscript&) = delete;

    std::string Text();

  private:
    Pc& pc_;
    std::vector<std::string> scrolled_;
};

}  // namespace ts
