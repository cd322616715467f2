// The sprite patch cache: a draw's effect kept as the bytes of the rows it touches and a mask of
// the bytes it wrote, found by decoding the draw onto two patches, of 00h and of FFh: a byte that
// came out the same on both was written.
//
// A decode that stays inside the frame without wrapping only ever writes columns x to x + width
// of its rows, and what it writes depends on nothing but the bytes it reads and the placement; so
// the patch, stored over the frame through its mask, leaves the frame as the decode would.
#include "state/sprite_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "state/display_state.h"
#include "state/memory_image.h"

namespace ts {

namespace {

// out[i] = v[i] where m[i] is FFh, for i below n. Taken 32 bytes at a time, the last 32 ending at
// n and worked out before the others are stored: a byte stored twice gets the same value both
// times.
TITLESHOW_WIDE_VECTORS void MaskedStore(uint8_t* out, const uint8_t* v, const uint8_t* m,
                                        uint32_t n) {
    typedef uint8_t Block __attribute__((vector_size(32)));
    if (n < sizeof(Block)) {
        for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t((v[i] & m[i]) | (out[i] & ~m[i]));
        return;
    }
    auto blend = [&](uint32_t i, Block& bo) {
        Block bv, bm;
        std::memcpy(&bv, v + i, sizeof bv);
        std::memcpy(&bm, m + i, sizeof bm);
        std::memcpy(&bo, out + i, sizeof bo);
        bo = (bv & bm) | (bo & ~bm);
    };
    const uint32_t last = n - uint32_t(sizeof(Block));
    Block tail;
    blend(last, tail);
    for (uint32_t i = 0; i < last; i += sizeof(Block)) {
        Block b;
        blend(i, b);
        std::memcpy(out + i, &b, sizeof b);
    }
    std::memcpy(out + last, &tail, sizeof tail);
}

// The bytes a row's patch covers: a mirrored row writes as far right as x + width.
uint32_t Span(int width) {
    return uint32_t(width) + 1;
}

// The patch area, every row's span from its base, lies inside the frame without wrapping.
bool Fits(const Surface& frame, uint16_t rowBase, int width, int rows) {
    return rows > 0 && width >= 0 &&
           uint32_t(rowBase) + uint32_t(rows - 1) * kScreenWidth + Span(width) <= frame.size;
}

// Source data inside the frame it is drawn on changes as it is drawn.
bool Overlaps(const Surface& a, const Surface& b) {
    return a.bytes < b.bytes + b.size && b.bytes < a.bytes + a.size;
}

}  // namespace

const SpritePatchCache::Patch* SpritePatchCache::Find(const SpriteDraw& draw) const {
    const Surface& src = draw.source;
    for (const Patch& p : patches_) {
        if (p.source == src.bytes && p.sourceSize == src.size && p.start == draw.start &&
            p.runsBefore == draw.runsBefore && p.width == draw.width &&
            p.placement == draw.placement && uint32_t(p.start) + p.data.size() <= src.size &&
            std::equal(p.data.begin(), p.data.end(), src.bytes + p.start)) {
            return &p;
        }
    }
    return nullptr;
}

std::optional<SpritePatchCache::Patch> SpritePatchCache::Record(
    const SpriteDraw& draw, const SpriteDecoder& decoder) const {
    const uint32_t span = Span(draw.width);
    const uint32_t size = span * uint32_t(draw.placement.rows);
    Patch p;
    p.values.assign(size, 0x00);
    p.mask.assign(size, 0xFF);
    p.decoded = decoder.Decode({p.values.data(), size, false}, span);
    decoder.Decode({p.mask.data(), size, false}, span);
    // Runs read across the end of the source are not one stretch of bytes to compare.
    if (uint32_t(draw.start) + p.decoded.consumed > draw.source.size) return std::nullopt;
    for (uint32_t i = 0; i < size; ++i) p.mask[i] = p.values[i] == p.mask[i] ? 0xFF : 0x00;
    p.source = draw.source.bytes;
    p.sourceSize = draw.source.size;
    p.start = draw.start;
    p.runsBefore = draw.runsBefore;
    p.width = draw.width;
    p.placement = draw.placement;
    p.data.assign(draw.source.bytes + draw.start,
                  draw.source.bytes + draw.start + p.decoded.consumed);
    return p;
}

const SpritePatchCache::Patch& SpritePatchCache::Keep(Patch patch) {
    if (patches_.size() < kCapacity) {
        patches_.push_back(std::move(patch));
        return patches_.back();
    }
    Patch& slot = patches_[next_];
    next_ = (next_ + 1) % kCapacity;
    slot = std::move(patch);
    return slot;
}

std::optional<SpriteDecoded> SpritePatchCache::Draw(const SpriteDraw& draw, const Surface& frame,
                                                    const SpriteDecoder& decoder) {
    if (!on_) return std::nullopt;
    const SpritePlacement& place = draw.placement;
    const uint16_t rowBase = PixelOffset(int16_t(place.x), int16_t(place.firstRow));
    if (!Fits(frame, rowBase, draw.width, place.rows) || Overlaps(draw.source, frame)) {
        return std::nullopt;
    }
    const Patch* patch = Find(draw);
    if (patch) {
        ++hits_;
    } else {
        std::optional<Patch> recorded = Record(draw, decoder);
        if (!recorded) return std::nullopt;
        patch = &Keep(std::move(*recorded));
    }
    const uint32_t span = Span(draw.width);
    for (int row = 0; row < place.rows; ++row) {
        const uint32_t at = uint32_t(row) * span;
        MaskedStore(frame.bytes + rowBase + uint32_t(row) * kScreenWidth, patch->values.data() + at,
                    patch->mask.data() + at, span);
    }
    return patch->decoded;
}

}  // namespace ts
