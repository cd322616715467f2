// The text-mode font of the virtual VGA: 8 x 16 glyphs of code page 437.
#include "platform/pc.h"

namespace ts {

namespace {
// Interim: every glyph blank until the font table is authored.
constexpr uint8_t kBlank[16] = {};
}  // namespace

const uint8_t* TextGlyph(uint8_t) { return kBlank; }

}  // namespace ts
