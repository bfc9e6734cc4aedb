/*
 * Checks textures on the CPU side: building them from raw bytes, halving them for mip levels, and
 * carrying them through PNG files and back. Failures are expected to come back as a null or false
 * result with a message that names the size or path, so most error cases check both. The tests
 * need no window or renderer.
 */
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace engine {
namespace {

TEST(Texture, FromPixelsChecksTheSizeAndSolidFillsEveryPixel) {
    std::string error;
    // A 2x2 RGBA image needs 16 bytes; 15 must be refused rather than padded.
    EXPECT_EQ(Texture::FromPixels(2, 2, std::vector<uint8_t>(15), TextureFormat::Rgba8, &error), nullptr);
    EXPECT_NE(error.find("2x2"), std::string::npos);
    EXPECT_EQ(Texture::FromPixels(0, 2, {}, TextureFormat::Rgba8, &error), nullptr);
    // Alpha8 holds one byte per pixel, and reading it back gives white with that byte as alpha.
    auto alpha = Texture::FromPixels(2, 1, {0, 255}, TextureFormat::Alpha8, &error);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->PixelAt(1, 0), Vec4(1, 1, 1, 1));
    EXPECT_EQ(alpha->PixelAt(0, 0), Vec4(1, 1, 1, 0));
    auto solid = Texture::Solid(3, 2, Vec4(0, 1, 0, 0.5f));
    // Eight bits cannot hold 0.5 exactly: 127 / 255 is 0.498 and 128 / 255 is 0.502, hence the
    // tolerance.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(solid->PixelAt(x, y).w, 0.5f, 0.003f);
    uint64_t v = solid->version();
    // A 3x2 RGBA texture takes exactly 24 bytes. The short buffer is refused, and the accepted one
    // must raise the version.
    EXPECT_FALSE(solid->SetPixels(std::vector<uint8_t>(3)));
    EXPECT_TRUE(solid->SetPixels(std::vector<uint8_t>(24, 7)));
    EXPECT_GT(solid->version(), v);
}

// Each level of the mip chain averages the texels each of its texels covers; an odd last row or
// column joins the one before it, so no texel of the source is dropped.
TEST(Texture, HalvingAveragesEverySourceTexel) {
    auto grey = [](std::initializer_list<uint8_t> values) {
        std::vector<uint8_t> px;
        // The second channel is the inverse of the others, so a halving that mixed up channels
        // would not match.
        for (uint8_t v : values)
            for (uint8_t b : {v, uint8_t(255 - v), v, uint8_t(255)}) px.push_back(b);
        return px;
    };
    struct Case {
        int w, h;
        std::vector<uint8_t> in;
        std::vector<uint8_t> want;
    };
    // In the 5x2 case the first output covers columns 0 and 1, averaging 5, and the second covers
    // columns 2 to 4, averaging 30. In the 3x3 case one texel covers all nine: 207 / 9 = 23.
    const Case cases[] = {
        {4, 2, grey({0, 100, 10, 30, 200, 100, 50, 10}), grey({100, 25})},
        {3, 1, grey({0, 30, 90}), grey({40})},
        {1, 3, grey({0, 30, 90}), grey({40})},
        {1, 1, grey({77}), grey({77})},
        {3, 3, grey({0, 0, 90, 0, 0, 90, 9, 9, 9}), grey({23})},
        {5, 2, grey({0, 10, 20, 30, 40, 0, 10, 20, 30, 40}), grey({5, 30})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> got = HalveRgba8(c.in, c.w, c.h);
        EXPECT_EQ(got, c.want) << c.w << "x" << c.h;
    }
    // Alpha is averaged like the colours.
    EXPECT_EQ(HalveRgba8({0, 0, 0, 0, 255, 255, 255, 255}, 2, 1), (std::vector<uint8_t>{128, 128, 128, 128}));
}

TEST(Texture, LoadReportsMissingAndBrokenFiles) {
    std::string error;
    EXPECT_EQ(Texture::Load("/nonexistent/dir/pic.png", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/dir/pic.png"), std::string::npos);
    std::string path = ::testing::TempDir() + "render_broken.png";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not a png", f);
        // Closing flushes the text to disk before Load opens the same path.
        std::fclose(f);
    }
    EXPECT_EQ(Texture::Load(path, &error), nullptr);
    EXPECT_NE(error.find("not a readable image"), std::string::npos) << error;
}

TEST(Texture, PngRoundTripKeepsPixelsAndRowOrder) {
    // All four pixels differ, so a flipped row, a swapped channel or a lost alpha value changes
    // the comparison.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255,   // top row: red, green
                               0, 0, 255, 255, 255, 255, 255, 128};  // bottom row: blue, white half
    std::string path = ::testing::TempDir() + "render_roundtrip.png";
    std::string error;
    ASSERT_TRUE(WritePng(path, 2, 2, px, &error)) << error;
    auto t = Texture::Load(path, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->pixels(), px);
    EXPECT_FALSE(WritePng("/nonexistent/dir/out.png", 2, 2, px, &error));
    EXPECT_NE(error.find("/nonexistent/dir/out.png"), std::string::npos);
}

}  // namespace
}  // namespace engine
