// preview: writes PNG pictures of the built-in assets to look at: the title picture, each
// animation frame drawn over it as the show draws it, a strip of all four, and the palette;
// with --wav also song.wav, one pass of the built-in song played by the show itself (its
// sequencer on the emulated chip), headless.
//
//   preview [--wav] [RESOURCE_DIR] [OUTPUT_DIR]
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/display.h"
#include "formats/wav_writer.h"
#include "platform/pc.h"
#include "shell/shell.h"
#include "sound/audio_mix.h"
#include "state/show.h"
#include "tools/lib/asset_build.h"
#include "tools/lib/png_writer.h"
#include "tools/lib/sprite_codec.h"
#include "tools/lib/title_art.h"

namespace fs = std::filesystem;
using namespace ts::assets;

// One pass of the song: 587 song ticks of two timer ticks at 1,193,182 / 65,536 Hz, and a
// little more for the start-up before the first frame starts the music.
constexpr double kPassSeconds = 587 * 2 * 65'536.0 / 1'193'182.0 + 0.25;

// The show on the virtual PC with the emulated chip, stopped after one pass of the song: the
// same audio as a headless run of that length with the DOS clock at 12:00:00.00.
static void WriteSongWav(const fs::path& wav) {
    // An empty current directory, so the show plays its built-in bank.
    std::string scratch = (fs::temp_directory_path() / "titleshow-preview-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) throw std::runtime_error("cannot make a scratch folder");
    ts::Pc::Options machine;
    machine.directory = scratch;
    machine.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
    ts::Pc pc(machine);
    ts::AudioMix mix(pc, ts::AudioMix::Settings{});
    ts::Show show(pc);
    pc.SetPowerOffAt(pc.CyclesFor(kPassSeconds));
    try {
        ts::RunShow(show);
    } catch (const ts::PowerOff&) {
    } catch (const ts::ProgramExit&) {
    }
    fs::remove_all(scratch);
    // The whole pass at once: the mix makes the same samples however it is pulled, and the
    // chip keeps what it renders until then.
    std::vector<int16_t> samples;
    mix.RenderUntil(pc.Now(), samples);
    if (samples.empty()) throw std::runtime_error("the show played no audio");
    ts::WavWriter writer;
    std::string error;
    if (!writer.Open(wav, mix.Rate(), mix.Channels(), error)) throw std::runtime_error(error);
    writer.Write(samples);
    if (!writer.Close(error)) throw std::runtime_error(error);
}

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        bool wav = std::erase(args, std::string("--wav")) > 0;
        fs::path res = args.size() > 0 ? args[0] : "resources";
        fs::path out = args.size() > 1 ? args[1] : "out/preview";
        fs::create_directories(out);
        std::vector<uint8_t> pal = ReadFileBytes(res / "palette.bin");
        std::vector<uint8_t> pic = ReadFileBytes(res / "picture.bin");
        std::vector<uint8_t> anim = ReadFileBytes(res / "animation.bin");
        WriteIndexedPng(out / "picture.png", kScreenWidth, kScreenHeight, pic, pal, 2);

        // The show's composition loop: the picture with 255 transparent over the back buffer,
        // then the frame, and the back buffer is never cleared between frames.
        std::vector<uint8_t> back(pic.size(), 0);
        std::vector<uint8_t> strip(std::size_t(kFrameWidth) * 4 * kFrameHeight, 0);
        std::size_t offset = 0;
        for (int pass = 0; pass < 2; ++pass) {
            offset = 0;
            for (int f = 0; f < kFrameCount; ++f) {
                for (std::size_t i = 0; i < pic.size(); ++i)
                    if (pic[i] != kTransparent) back[i] = pic[i];
                SpriteStats s = DecodeSprite(std::span(anim).subspan(offset));
                offset += std::size_t(s.bytes);
                for (int y = 0; y < s.height; ++y) {
                    for (int x = 0; x < s.width; ++x) {
                        int p = s.pixels[std::size_t(y * s.width + x)];
                        std::size_t at =
                            std::size_t(kFrameY + y) * kScreenWidth + std::size_t(kFrameX + x);
                        if (p != kSkipPixel) back[at] = uint8_t(p);
                        strip[std::size_t(y) * kFrameWidth * 4 + std::size_t(f * kFrameWidth + x)] =
                            back[at];
                    }
                }
                if (pass == 1) {
                    WriteIndexedPng(out / ("frame" + std::to_string(f + 1) + ".png"), kScreenWidth,
                                    kScreenHeight, back, pal, 2);
                }
            }
        }
        WriteIndexedPng(out / "frames.png", kFrameWidth * 4, kFrameHeight, strip, pal, 3);
        std::vector<uint8_t> grid(16 * 16);
        for (int i = 0; i < 256; ++i) grid[std::size_t(i)] = uint8_t(i);
        WriteIndexedPng(out / "palette.png", 16, 16, grid, pal, 16);
        if (wav) WriteSongWav(out / "song.wav");
        std::printf("previews written to %s\n", out.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview: %s\n", e.what());
        return 1;
    }
}
