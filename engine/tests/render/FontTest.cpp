/*
 * Tests UTF-8 decoding, text measuring, glyph layout and the atlas pages that glyphs are drawn
 * from. The fixture loads the default font afresh for each test, and its Ink helper lays text out
 * and reduces the quads to one bounding box, which the layout tests compare with the target
 * rectangle. Layout has y running upwards, while atlas rows run downwards, so the two are checked
 * separately.
 */
#include "engine/render/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

struct FontTest : ::testing::Test {
    std::shared_ptr<Font> font;
    void SetUp() override {
        std::string error;
        font = Font::Load(Font::kDefaultPath, &error);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the font without checking it.
        ASSERT_TRUE(font) << error;
    }
    // The box around every glyph quad laid out for the text.
    Rect Ink(std::string_view text, float size, Rect rect, TextAnchor a, size_t* count = nullptr) {
        std::vector<GlyphQuad> q;
        font->Layout(text, size, rect, a, q);
        // The count is stored before the early return, so blank text reports zero quads; the
        // return itself keeps q[0] from being read on an empty list.
        if (count) *count = q.size();
        if (q.empty()) return {};
        Vec2 lo = q[0].min, hi = q[0].max;
        for (const auto& g : q) {
            lo = glm::min(lo, g.min);
            hi = glm::max(hi, g.max);
        }
        return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    }
};

TEST(Utf8, DecodesValidSequencesAndReplacesBrokenOnes) {
    struct Case { const char* name; std::string text; std::u32string want; };
    // Each byte of a broken sequence gets its own replacement mark: the cut-short euro sign gives
    // two and the encoded surrogate three. The overlong pair C0 AF would otherwise decode to a
    // slash. "a\xFF" and "b" are separate literals because a hex escape would take in the b as
    // another digit.
    const Case cases[] = {
        {"ascii", "Ab1", U"Ab1"},
        {"latin-1", "\xC3\xA9\xC3\x9F", U"\u00E9\u00DF"},
        {"euro", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"stray byte", "a\xFF" "b", U"a\uFFFDb"},
        {"cut short", "a\xE2\x82", U"a\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"lone continuation", "\x80z", U"\uFFFDz"},
    };
    for (const Case& c : cases) EXPECT_EQ(Font::DecodeUtf8(c.text), c.want) << c.name;
}

TEST_F(FontTest, MeasuresWidthAndLinesInProportionToTheSize) {
    EXPECT_EQ(font->Measure("", 32), Vec2(0, 0));
    Vec2 one = font->Measure("Hello", 32);
    EXPECT_GT(one.x, 50);
    EXPECT_FLOAT_EQ(one.y, 32);
    Vec2 twice = font->Measure("Hello", 64);
    EXPECT_NEAR(twice.x, one.x * 2, 1.0f);
    EXPECT_GT(font->Measure("Hello world", 32).x, one.x);
    Vec2 lines = font->Measure("Hello\nHi", 32);
    EXPECT_FLOAT_EQ(lines.x, one.x) << "the widest line sets the width";
    // The first line counts as the font size and each further one adds a line height, so a single
    // line measures exactly 32.
    EXPECT_FLOAT_EQ(lines.y, 32 + font->LineHeight(32));
    EXPECT_GE(font->LineHeight(32), 32);
    EXPECT_FLOAT_EQ(font->LineHeight(64), 2 * font->LineHeight(32));
}

TEST_F(FontTest, LaysTextOutInsideItsRectForEachAlignment) {
    const Rect rect{100, 50, 400, 300};
    const float size = 40;
    // The anchors are numbered row by row from the top left: 5 gives column 2 and row 1, the
    // middle right. With y upwards, row 0 is compared with the top edge at 350 and row 2 with the
    // bottom at 50.
    for (int a = 0; a < 9; ++a) {
        // The capital and the descending y make the ink span most of a line's height.
        Rect ink = Ink("Hxy", size, rect, TextAnchor(a));
        int col = a % 3, row = a / 3;
        const float slack = size * 0.35f;  // side bearings, ascender gap, descenders
        if (col == 0) {
            EXPECT_NEAR(ink.x, rect.x, slack) << a;
        }
        if (col == 1) {
            EXPECT_NEAR(ink.x + ink.width / 2, rect.x + rect.width / 2, 2) << a;
        }
        if (col == 2) {
            EXPECT_NEAR(ink.x + ink.width, rect.x + rect.width, slack) << a;
        }
        if (row == 0) {
            EXPECT_NEAR(ink.y + ink.height, rect.y + rect.height, slack) << a;
        }
        if (row == 1) {
            EXPECT_NEAR(ink.y + ink.height / 2, rect.y + rect.height / 2, slack) << a;
        }
        if (row == 2) {
            EXPECT_NEAR(ink.y, rect.y, slack) << a;
        }
        EXPECT_GE(ink.x, rect.x - 1) << a;
        EXPECT_LE(ink.x + ink.width, rect.x + rect.width + 1) << a;
        EXPECT_GE(ink.y, rect.y - 1) << a;
        EXPECT_LE(ink.y + ink.height, rect.y + rect.height + 1) << a;
    }
}

TEST_F(FontTest, LinesStackDownwardsAndBlanksTakeNoQuads) {
    size_t n = 0;
    Rect two = Ink("A\nA", 30, {0, 0, 200, 200}, TextAnchor::UpperLeft, &n);
    EXPECT_EQ(n, 2u);
    Rect one = Ink("A", 30, {0, 0, 200, 200}, TextAnchor::UpperLeft);
    // UpperLeft pins the first line, so a second line extends the box downwards and leaves its top
    // where it was.
    EXPECT_FLOAT_EQ(two.y + two.height, one.y + one.height);
    EXPECT_NEAR(two.height - one.height, font->LineHeight(30), 1);
    Ink(" \t \r", 30, {0, 0, 200, 200}, TextAnchor::UpperLeft, &n);
    EXPECT_EQ(n, 0u);
}

TEST_F(FontTest, UnknownGlyphsDrawAsAReplacementMark) {
    EXPECT_TRUE(font->HasGlyph(U'é'));
    EXPECT_TRUE(font->HasGlyph(U'€'));
    EXPECT_FALSE(font->HasGlyph(0xE000));  // private use
    size_t n = 0;
    // EE 80 80 encodes the missing U+E000, which still takes a quad. Its width has to match that
    // of EF BF BD, the encoding of U+FFFD itself.
    Ink("a\xEE\x80\x80" "b", 30, {0, 0, 300, 100}, TextAnchor::MiddleLeft, &n);
    EXPECT_EQ(n, 3u);
    EXPECT_NEAR(font->Measure("a\xEE\x80\x80" "b", 30).x, font->Measure("a\xEF\xBF\xBD" "b", 30).x, 0.01f);
}

TEST_F(FontTest, GlyphsComeFromAnAtlasPageWithASolidTexel) {
    std::vector<GlyphQuad> q;
    font->Layout("Trayful ÄÖÜ €", 48, {0, 0, 500, 100}, TextAnchor::MiddleCenter, q);
    ASSERT_FALSE(font->pages().empty());
    const Texture& page = *font->pages()[0];
    EXPECT_EQ(page.format(), TextureFormat::Alpha8);
    // The solid UV is a fraction of the page, so multiplying by the page size gives the texel
    // whose coverage must be full.
    Vec2 solid = font->solidUv() * float(Font::kPageSize);
    EXPECT_FLOAT_EQ(page.PixelAt(int(solid.x), int(solid.y)).w, 1.0f);
    for (const GlyphQuad& g : q) {
        EXPECT_EQ(g.page, 0);
        EXPECT_GE(g.uvMin.x, 0);
        EXPECT_LE(g.uvMax.x, 1);
        EXPECT_LT(g.uvMin.y, g.uvMax.y) << "uvMin is the top row";
        EXPECT_LT(g.min.y, g.max.y);
        // Every glyph has some ink in its cell.
        int ink = 0;
        // Turns the UV box back into texel bounds and counts covered texels, which would find a
        // quad that points at an empty part of the page.
        for (int y = int(g.uvMin.y * Font::kPageSize); y < int(g.uvMax.y * Font::kPageSize); ++y)
            for (int x = int(g.uvMin.x * Font::kPageSize); x < int(g.uvMax.x * Font::kPageSize); ++x) ink += page.PixelAt(x, y).w > 0.5f;
        EXPECT_GT(ink, 0);
    }
}

TEST_F(FontTest, ManySizesFillMorePagesWithoutLosingGlyphs) {
    std::string all;
    // Collects the 94 printable ASCII characters after the space. The bound stays at 127, the
    // highest value of a signed char, so the counter cannot overflow.
    for (char c = 33; c < 127; ++c) all += c;
    size_t n = 0;
    for (float size : {100.0f, 140.0f, 180.0f, 250.0f}) {
        // The rectangle is far too small for this text, yet each character must still produce a
        // quad, also once the glyphs spill onto further pages.
        Ink(all, size, {0, 0, 100, 100}, TextAnchor::UpperLeft, &n);
        EXPECT_EQ(n, all.size()) << size;
    }
    EXPECT_GT(font->pages().size(), 1u);
    // Sizes between buckets round up, as 13 does to 14, and large ones are capped at 256.
    EXPECT_EQ(Font::BucketSize(13), 14);
    EXPECT_EQ(Font::BucketSize(32), 32);
    EXPECT_EQ(Font::BucketSize(999), 256);
}

TEST(Font, LoadRefusesMissingAndNonFontFiles) {
    std::string error;
    EXPECT_EQ(Font::Load("/nonexistent/font.ttf", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    // On an ordinary Linux machine this is a readable text file, so loading gets past opening it
    // and fails on the format.
    EXPECT_EQ(Font::Load("/etc/hostname", &error), nullptr);
    EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
