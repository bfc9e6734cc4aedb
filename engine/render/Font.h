#pragma once
// Text from a TrueType font: UTF-8 decoding, glyphs baked with stb_truetype into atlas pages per
// size bucket (each glyph on its first use at that size), measuring, and layout into a rectangle
// with one of the nine alignments. CPU only: the atlas pages are Textures the renderer uploads
// like any other. Main thread only.
#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiDrawList.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// One glyph placed on screen: pixels with the origin at the bottom-left, and its atlas cell.
struct GlyphQuad {
    Vec2 min{0, 0};    ///< bottom-left corner, pixels
    Vec2 max{0, 0};    ///< top-right corner, pixels
    Vec2 uvMin{0, 0};  ///< atlas uv at the top-left corner
    Vec2 uvMax{0, 0};  ///< atlas uv at the bottom-right corner
    int page = 0;      ///< index into pages()
};

class Font {
public:
    /// Path of DejaVu Sans (fonts-dejavu-core) and its bold face.
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kDefaultBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    /// Reads a .ttf file. nullptr with *error = "<path>: <why>".
    static std::shared_ptr<Font> Load(const std::string& path, std::string* error = nullptr);
    /// DejaVu Sans, loaded once per process; nullptr (error logged once) when it is missing.
    static std::shared_ptr<Font> Default();
    static std::shared_ptr<Font> DefaultBold();

    /// Code points of UTF-8 text; each malformed byte sequence becomes U+FFFD.
    static std::u32string DecodeUtf8(std::string_view text);
    /// The same code points handed to fn(char32_t) one by one, with nothing allocated.
    template <class F>
    static void ForEachCodePoint(std::string_view s, F&& fn) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
            if (extra < 0) {
                fn(char32_t(0xFFFD));
                ++i;
                continue;
            }
            char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
            bool ok = extra == 0 || i + size_t(extra) < s.size();
            for (int k = 1; ok && k <= extra; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
                if ((cc >> 6) != 0x2) ok = false;
                else cp = (cp << 6) | (cc & 0x3F);
            }
            constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
            if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;  // overlong, surrogate
            if (!ok) {
                fn(char32_t(0xFFFD));
                ++i;
                continue;
            }
            fn(cp);
            i += size_t(extra) + 1;
        }
    }

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Width of the widest line and height of the block of lines, pixels (0,0 for "").
    Vec2 Measure(std::string_view text, float size);
    /// Distance between baselines of consecutive lines, pixels.
    float LineHeight(float size) const;
    /// Places the glyphs of the text inside rect (pixels, origin bottom-left) with the alignment;
    /// lines break at '\n' only and may overflow the rect. Appends to `out`.
    void Layout(std::string_view text, float size, const Rect& rect, TextAnchor alignment, std::vector<GlyphQuad>& out);
    /// Whether the font has a glyph of its own for the code point; text draws the others as
    /// U+FFFD (or '?' when the font lacks that too). Control characters other than '\n' are skipped.
    bool HasGlyph(char32_t codepoint) const;
    /// The pixel size glyphs of `size` are baked at (they are drawn scaled from it).
    static float BucketSize(float size);

    /// The atlas pages baked so far (Alpha8). Texel (1,1) of every page is fully covered, so a
    /// plain rectangle can be drawn with the same texture as text.
    const std::vector<std::shared_ptr<Texture>>& pages() const { return m_pages; }
    /// uv of a fully covered texel of every page.
    Vec2 solidUv() const;
    /// The page plain rectangles sample when nothing else is bound: the first page, made now
    /// when no text has been laid out yet.
    const std::shared_ptr<Texture>& firstPage();
    static constexpr int kPageSize = 1024;

private:
    struct Impl;
    Font();
    void AddPage();
    std::unique_ptr<Impl> m_impl;
    std::vector<std::shared_ptr<Texture>> m_pages;
};

}  // namespace engine
