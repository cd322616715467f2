// The display: palette upload and fades, the back buffer and rectangle transfers, transparent
// and mirrored picture blits, run-length sprites.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"
#include "state/display_state.h"

namespace ts {

struct Show;

// The palette index that the picture blits never write.
inline constexpr uint8_t kTransparentColour = 0xFF;

// Palette (the palettes themselves are byte layouts in the data segment).
void DetectFastUpload(Show& show);
// Loads DAC entries first .. first + n from the 3n + 3 bytes at `source`, from the start of a
// vertical retrace.
void UploadDac(Show& show, uint8_t first, uint16_t n, FarPtr source);
void StepFade(Show& show);
void FadeIn(Show& show);
void FadeOut(Show& show);
void UploadPaletteBios(Show& show);

// Back buffer and rectangle transfers. A destination surface is named by its segment: video
// memory (A000h) or the back buffer; a segment that is neither receives nothing.
void ClearBackBuffer(Show& show, uint8_t colour);
// Fills video memory at A000h, offsets 0 to 65,533.
void FillScreen(Show& show, uint8_t colour);
// Copies the packed block at `source` (BlitRect.width x BlitRect.height) to (BlitRect.x,
// BlitRect.y) of the destination; returns the source address just past the block.
FarPtr PutBlock(Show& show, FarPtr source, uint16_t destinationSegment);
void PutBlockToBackBuffer(Show& show, FarPtr source);
// The right-hand width - skip columns of every source row, written at (BlitRect.x, BlitRect.y).
void PutBlockSkipLeft(Show& show, FarPtr source, int16_t skip);
// The left-hand keep columns of every source row, written at (BlitRect.x, BlitRect.y).
void PutBlockKeepLeft(Show& show, FarPtr source, int16_t keep);
// Copies the BlitRect area of the back buffer to the frame at `destinationSegment` (video
// memory, A000h, in the show).
void PresentRect(Show& show, uint16_t destinationSegment);
// Fills BlitRect.width x BlitRect.height of the back buffer at (x, y) with one colour.
void FillRect(Show& show, int16_t x, int16_t y, uint8_t colour);
// Copies the whole back buffer to the destination; leaves BlitRect at 320 x 200, x and y kept.
void PresentFullScreen(Show& show, uint16_t destinationSegment);

// Picture blits: `source` is a packed block of BlitRect.width x BlitRect.height pixels, drawn at
// (BlitRect.x, BlitRect.y) clipped to the screen, colour 255 transparent. Both return the
// source address just past the last source row passed.
FarPtr DrawPicture(Show& show, FarPtr source);
FarPtr DrawPictureMirrored(Show& show, FarPtr source);

// Run-length sprites: the sprite at `source`, top-left corner at (x, y) of the back buffer.
void DrawSprite(Show& show, int16_t x, int16_t y, FarPtr source);
// Sprite column c goes to screen column x + width - c.
void DrawSpriteMirrored(Show& show, int16_t x, int16_t y, FarPtr source);
// Clipped at the left, right and top edges of the screen.
void DrawSpriteClipped(Show& show, int16_t x, int16_t y, FarPtr source);
void DrawSpriteMirroredClipped(Show& show, int16_t x, int16_t y, FarPtr source);
// Returns `cursor` (the first run of a row) advanced past -y rows of a sprite `width` pixels
// wide when y is negative, unchanged otherwise.
FarPtr SkipSpriteRows(Show& show, FarPtr cursor, int16_t y, uint16_t width);

}  // namespace ts
