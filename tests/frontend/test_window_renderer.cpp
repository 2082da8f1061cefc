// Which renderer draws the window: the GL renderer on a real GPU, SDL's software renderer when
// the GL driver is itself a CPU rasterizer (the GL path then costs twice as much a frame), and
// either one when the player or a test forces it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/window.h"
#include "picture_checks.h"

namespace fs = std::filesystem;
using frontend::RendererChoice;

namespace {

TEST(WindowRenderer, AutoTakesSoftwareWhereGlRunsOnTheCpuAndGlOnAGpu) {
    struct Case {
        const char* glRenderer;
        RendererChoice asked, expected;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", RendererChoice::Auto, RendererChoice::Software},
        {"softpipe", RendererChoice::Auto, RendererChoice::Software},
        {"Software Rasterizer", RendererChoice::Auto, RendererChoice::Software},
        {"Mesa DRI swrast", RendererChoice::Auto, RendererChoice::Software},
        {"", RendererChoice::Auto, RendererChoice::Software},  // no GL at all
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RendererChoice::Auto, RendererChoice::Gl},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", RendererChoice::Auto,
         RendererChoice::Gl},
        // Forced either way, whatever the driver.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", RendererChoice::Gl, RendererChoice::Gl},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", RendererChoice::Software, RendererChoice::Software},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend::ResolveRenderer(c.asked, c.glRenderer), c.expected) << c.glRenderer;

    RendererChoice r = RendererChoice::Gl;
    EXPECT_TRUE(frontend::ParseRendererChoice("software", &r));
    EXPECT_EQ(r, RendererChoice::Software);
    EXPECT_FALSE(frontend::ParseRendererChoice("GL", &r));
    EXPECT_FALSE(frontend::ParseRendererChoice("", &r));
}

// The game in a window on a virtual X display, whose GL is Mesa's CPU rasterizer: the renderer
// the layout file names after a few frames.
TEST(WindowRenderer, UnderXvfbTheWindowDrawsInSoftwareUnlessGlIsForced) {
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    if (!qb::picturetest::OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "window_renderer";
    fs::create_directories(dir);
    struct Case {
        std::string env, option, expected;
    };
    const Case cases[] = {{"", "", "software"},
                          {"", "--renderer gl", "opengl"},
                          {"QB_RENDERER=gl", "", "opengl"},
                          {"QB_RENDERER=gl", "--renderer software", "software"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.option);
        const fs::path layout = dir / "layout.json", out = dir / "out.txt";
        fs::remove(layout);
        const std::string cmd = c.env + " SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 720x1280x24' " +
                                bin.string() + " play --battle --seed 3 --frames 20 " + c.option +
                                " --layout-file " + layout.string() + " > " + out.string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(out).rdbuf();
        std::ifstream in(layout);
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "no layout file";
        EXPECT_EQ(j.value("renderer", ""), c.expected);
    }
    // A renderer the game does not know is refused before any window opens.
    const std::string bad = "QB_RENDERER=vulkan SDL_AUDIODRIVER=dummy xvfb-run -a " + bin.string() +
                            " play --battle --frames 5 > " + (dir / "bad.txt").string() + " 2>&1";
    const int rc = std::system(bad.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 3);
    std::stringstream said;
    said << std::ifstream(dir / "bad.txt").rdbuf();
    EXPECT_NE(said.str().find("QB_RENDERER: expected auto, software or gl, got 'vulkan'"), std::string::npos)
        << said.str();
}

}  // namespace
