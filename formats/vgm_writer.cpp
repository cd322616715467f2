// The VGM writer: commands 5Ah (YM3812 write), 61h (wait n samples), 70h-7Fh (wait 1-16), 66h
// (end), after a 128-byte header; the GD3 tag after them.
#include "formats/vgm_writer.h"

#include <algorithm>
#include <cstdio>

namespace ts {
namespace {

// Builds a VGM stream of OPL register writes in memory. OplWrite, MarkLoop and EndAt turn a time
// in CPU cycles into a sample number and let WaitUntil append the waits that bring position_ up to
// it, before they add a command or take a mark. Times should come in rising order: an earlier one
// adds no wait and lands at the current position. Bytes finishes a copy of the stream, so it
// leaves the recording as it was, and adds the header and tag.
constexpr uint32_t kHeaderSize = 0x80;

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    // Little-endian, written over bytes that must already exist.
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void PutUtf16(std::vector<uint8_t>& out, const std::string& text) {
    for (char c : text) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    // The two zero bytes end the string, so an empty one still keeps its place in the order.
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> Gd3Bytes(const VgmTag& tag) {
    std::vector<uint8_t> strings;
    // Title, game, system and author in English and in Japanese, then the date, who made the
    // file, and notes.
    const std::string none;
    for (const std::string* s : {&tag.title, &none, &tag.game, &none, &tag.system, &none,
                                 &tag.author, &none, &tag.date, &tag.ripper, &tag.notes})
        PutUtf16(strings, *s);
    std::vector<uint8_t> bytes(12 + strings.size(), 0);
    bytes[0] = 'G';
    bytes[1] = 'd';
    bytes[2] = '3';
    bytes[3] = ' ';
    Put32(bytes, 4, 0x100);
    // The length counts the strings alone, without the 12 bytes before them.
    Put32(bytes, 8, uint32_t(strings.size()));
    std::copy(strings.begin(), strings.end(), bytes.begin() + 12);
    return bytes;
}

uint64_t VgmWriter::SampleAt(Cycles when) const {
    // Whole seconds and the remainder are scaled apart to keep the products small. Rounding down
    // starts from the absolute time, so errors do not add up from wait to wait.
    return (when / cpuHz_) * kVgmRate + (when % cpuHz_) * kVgmRate / cpuHz_;
}

void VgmWriter::WaitUntil(uint64_t sample, std::vector<uint8_t>& data, uint64_t& position) const {
    while (sample > position) {
        // Command 61h holds 16 bits, so longer gaps are split: 65,540 samples become 61h FFh FFh,
        // then 74h for the last 5.
        const uint64_t wait = std::min<uint64_t>(sample - position, 65'535);
        if (wait <= 16) {
            data.push_back(uint8_t(0x70 + wait - 1));
        } else {
            data.push_back(0x61);
            data.push_back(uint8_t(wait));
            data.push_back(uint8_t(wait >> 8));
        }
        position += wait;
    }
}

void VgmWriter::OplWrite(Cycles when, uint8_t reg, uint8_t value) {
    if (endSample_) return;
    WaitUntil(SampleAt(when), data_, position_);
    data_.push_back(0x5A);
    data_.push_back(reg);
    data_.push_back(value);
}

void VgmWriter::MarkLoop(Cycles when) {
    // The first mark stands, and none is taken after the end.
    if (loopOffset_ || endSample_) return;
    WaitUntil(SampleAt(when), data_, position_);
    // Taken after the wait, so a repeat starts at the mark and does not replay the gap before it.
    loopOffset_ = data_.size();
    loopSample_ = position_;
}

void VgmWriter::EndAt(Cycles when) {
    if (endSample_) return;
    WaitUntil(SampleAt(when), data_, position_);
    endSample_ = position_;
}

std::vector<uint8_t> VgmWriter::Bytes(Cycles end) const {
    std::vector<uint8_t> data = data_;
    uint64_t position = position_;
    // An end set by EndAt overrides the argument; otherwise the total cannot fall before what is
    // already recorded.
    const uint64_t total = endSample_ ? *endSample_ : std::max(SampleAt(end), position);
    WaitUntil(total, data, position);
    data.push_back(0x66);
    const std::vector<uint8_t> gd3 = Gd3Bytes(tag_);

    std::vector<uint8_t> bytes(kHeaderSize + data.size(), 0);
    bytes[0] = 'V';
    bytes[1] = 'g';
    bytes[2] = 'm';
    bytes[3] = ' ';
    Put32(bytes, 0x04, uint32_t(kHeaderSize + data.size() + gd3.size() - 4));
    Put32(bytes, 0x08, 0x151);
    // Offsets in the header count from their own field, hence the subtractions: the data offset at
    // 34h holds 80h - 34h = 4Ch.
    Put32(bytes, 0x14, uint32_t(kHeaderSize + data.size() - 0x14));
    Put32(bytes, 0x18, uint32_t(total));
    // A loop that would hold nothing is left out: a player would spin on it.
    if (loopOffset_ && total > loopSample_) {
        Put32(bytes, 0x1C, uint32_t(kHeaderSize + *loopOffset_ - 0x1C));
        Put32(bytes, 0x20, uint32_t(total - loopSample_));
    }
    Put32(bytes, 0x34, kHeaderSize - 0x34);
    Put32(bytes, 0x50, kVgmYm3812Clock);
    std::copy(data.begin(), data.end(), bytes.begin() + kHeaderSize);
    bytes.insert(bytes.end(), gd3.begin(), gd3.end());
    return bytes;
}

}  // namespace ts
