// The GPU probe's reading of an OpenGL renderer's name.
#include "window/private/gpu_probe.h"

#include <gtest/gtest.h>

namespace ts {
namespace {

// Checks IsSoftwareGl against sample renderer strings. One hardware string mentions LLVM just as
// the llvmpipe one does, so matching on LLVM alone would take a real GPU for a software
// rasteriser. An empty string does not count as software.
TEST(SoftwareGl, GivenAnOpenGlRendererStringThenOnlyMesasSoftwareRasterisersCount) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSoftwareGl(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace ts
