/*
 * Turns text into textured quads, using stb_truetype to bake glyphs into shared atlas pages.
 * Layout splits the text into lines, rounds the size up to a bucket, bakes the glyphs that bucket
 * still lacks and then places quads scaled from bucket to requested size. Measure uses the same
 * line splitting, advances and kerning, so its widths agree with Layout before pixel rounding.
 * Glyphs stay cached per bucket, and a full page is closed while its texture remains in use.
 */
#include "engine/render/Font.h"

#include "engine/log/Log.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace engine {
namespace {

// Must stay ascending, because BucketSize takes the first entry that is large enough.
constexpr std::array<int, 27> kBuckets = {8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44,
                                          48, 56, 64, 72, 80, 96, 112, 128, 144, 160, 192, 224, 256};
// Rows at the top of every page kept for the solid block that plain rectangles sample.
constexpr int kReservedRows = 4;

}  // namespace

struct Font::Impl {
    struct Glyph {
        stbtt_packedchar pc{};
        int page = -1;  // -1: nothing to draw (blank glyph or it did not fit)
    };
    // Glyphs baked at one pixel size; the same character in another bucket is a separate entry.
    struct Bucket {
        int px = 0;
        std::unordered_map<char32_t, Glyph> glyphs;
    };
    struct Page {
        stbtt_pack_context ctx{};
    };

    // info keeps pointers into these bytes, so they must stay in place as long as the font is
    // used.
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    char32_t fallback = '?';
    std::vector<Bucket> buckets;
    // Runs parallel to m_pages. A null entry is a page closed to new glyphs; only the last entry
    // can be open.
    std::vector<std::unique_ptr<Page>> packers;

    ~Impl() {
        for (auto& p : packers)
            if (p) stbtt_PackEnd(&p->ctx);
    }
    float Scale(float size) const { return stbtt_ScaleForPixelHeight(&info, size); }
    // Glyph index 0 is the font's missing-glyph entry.
    bool Has(char32_t cp) const { return stbtt_FindGlyphIndex(&info, int(cp)) != 0; }
    char32_t Map(char32_t cp) const { return Has(cp) ? cp : fallback; }
    float Advance(char32_t cp, float scale) const {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, int(cp), &adv, &lsb);
        return float(adv) * scale;
    }
    float Kern(char32_t a, char32_t b, float scale) const {
        return float(stbtt_GetCodepointKernAdvance(&info, int(a), int(b))) * scale;
    }
    // Adding a bucket can move the others, so a returned reference holds only until the next call
    // that adds one.
    Bucket& BucketFor(float size) {
        int px = int(Font::BucketSize(size));
        for (Bucket& b : buckets)
            if (b.px == px) return b;
        buckets.push_back(Bucket{px, {}});
        return buckets.back();
    }
};

Font::Font() : m_impl(std::make_unique<Impl>()) {}
Font::~Font() = default;

// Size 17 gives 18, and 16.0005 still gives 16 thanks to the tolerance. Sizes beyond the table get
// 256 and are enlarged when drawn.
float Font::BucketSize(float size) {
    for (int b : kBuckets)
        if (float(b) >= size - 1e-3f) return float(b);
    return float(kBuckets.back());
}

std::shared_ptr<Font> Font::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot open the font (" + std::strerror(errno) + ")";
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font());
    Impl& f = *font->m_impl;
    f.ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file has no data to look at, so it goes straight to the error branch.
    int offset = f.ttf.empty() ? -1 : stbtt_GetFontOffsetForIndex(f.ttf.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&f.info, f.ttf.data(), offset)) {
        if (error) *error = path + ": not a TrueType font";
        return nullptr;
    }
    stbtt_GetFontVMetrics(&f.info, &f.ascent, &f.descent, &f.lineGap);
    // Scale divides by this height, so zero must be refused here.
    if (f.ascent - f.descent <= 0) {
        if (error) *error = path + ": the font has no vertical metrics";
        return nullptr;
    }
    // Prefers the Unicode replacement character and settles for a question mark when the font
    // lacks it.
    f.fallback = f.Has(0xFFFD) ? char32_t(0xFFFD) : char32_t('?');
    return font;
}

namespace {
std::shared_ptr<Font> LoadOnce(const char* path) {
    std::string error;
    auto font = Font::Load(path, &error);
    if (!font) Log::Error("text will not draw: " + error + " (install fonts-dejavu-core)");
    return font;
}
}  // namespace

std::shared_ptr<Font> Font::Default() {
    // A failed load is kept too: later calls return null without trying or logging again.
    static const std::shared_ptr<Font> font = LoadOnce(kDefaultPath);
    return font;
}

std::shared_ptr<Font> Font::DefaultBold() {
    static const std::shared_ptr<Font> font = LoadOnce(kDefaultBoldPath);
    return font;
}

std::u32string Font::DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    ForEachCodePoint(s, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

bool Font::HasGlyph(char32_t codepoint) const { return m_impl->Has(codepoint); }

float Font::LineHeight(float size) const {
    const Impl& f = *m_impl;
    return float(f.ascent - f.descent + f.lineGap) * f.Scale(size);
}

// Starts a page with a 3 by 3 solid block in its corner and a packer for the area below the
// reserved rows. On failure neither list grows, which keeps their indices matched.
void Font::AddPage() {
    Impl& f = *m_impl;
    std::vector<uint8_t> pixels(size_t(kPageSize) * kPageSize, 0);
    for (int y = 0; y < kReservedRows - 1; ++y)
        for (int x = 0; x < kReservedRows - 1; ++x) pixels[size_t(y) * kPageSize + size_t(x)] = 255;
    auto page = std::make_shared<Texture>(kPageSize, kPageSize, TextureFormat::Alpha8, std::move(pixels));
    page->name = "font atlas " + std::to_string(m_pages.size());
    auto packer = std::make_unique<Impl::Page>();
    // The packer writes straight into the texture's pixels, so that buffer must not move while the
    // page is open. Starting past the reserved rows also saves the solid block, since stb clears
    // the area it is given.
    if (!stbtt_PackBegin(&packer->ctx, page->mutablePixels().data() + size_t(kReservedRows) * kPageSize, kPageSize,
                         kPageSize - kReservedRows, kPageSize, 1, nullptr)) {
        Log::Error("font: cannot start an atlas page");
        return;
    }
    m_pages.push_back(std::move(page));
    f.packers.push_back(std::move(packer));
}

const std::shared_ptr<Texture>& Font::firstPage() {
    if (m_pages.empty()) AddPage();
    // The function returns a reference, so the failure case needs a null pointer that outlives the
    // call.
    static const std::shared_ptr<Texture> none;
    return m_pages.empty() ? none : m_pages.front();
}

// The centre of the block's middle texel, so even linear filtering blends only solid texels.
Vec2 Font::solidUv() const { return Vec2(1.5f / kPageSize, 1.5f / kPageSize); }

namespace {

// Lines of drawable code points: '\n' splits, other control characters vanish, glyphs the font
// lacks become its fallback.
template <class Map>
std::vector<std::u32string> SplitLines(const std::u32string& cps, const Map& map) {
    // Starting with one line means the result is never empty; "a\n" gives two lines, the second
    // blank.
    std::vector<std::u32string> lines(1);
    for (char32_t c : cps) {
        if (c == '\n') lines.emplace_back();
        else if (c == '\t') lines.back() += U' ';
        else if (c >= 0x20 && !(c >= 0x7F && c < 0xA0)) lines.back() += map(c);
    }
    return lines;
}

}  // namespace

Vec2 Font::Measure(std::string_view text, float size) {
    if (text.empty() || size <= 0) return Vec2(0, 0);
    Impl& f = *m_impl;
    auto lines = SplitLines(DecodeUtf8(text), [&](char32_t c) { return f.Map(c); });
    float scale = f.Scale(size);
    float widest = 0;
    for (const auto& line : lines) {
        float w = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            w += f.Advance(line[i], scale);
            if (i + 1 < line.size()) w += f.Kern(line[i], line[i + 1], scale);
        }
        widest = std::max(widest, w);
    }
    // The last line counts as size, not as a full line height: two lines at size 20 with line
    // height 24 measure 44.
    return Vec2(widest, float(lines.size() - 1) * LineHeight(size) + size);
}

void Font::Layout(std::string_view text, float size, const Rect& rect, TextAnchor alignment, std::vector<GlyphQuad>& out) {
    if (text.empty() || size <= 0) return;
    Impl& f = *m_impl;
    auto lines = SplitLines(DecodeUtf8(text), [&](char32_t c) { return f.Map(c); });
    Impl::Bucket& bucket = f.BucketFor(size);

    // Bake what this text needs at this bucket, all in one packing call per page.
    std::vector<int> missing;
    // Characters are collected once however often they occur, and ones already in the bucket are
    // skipped.
    for (const auto& line : lines)
        for (char32_t c : line)
            if (!bucket.glyphs.count(c) && std::find(missing.begin(), missing.end(), int(c)) == missing.end()) missing.push_back(int(c));
    while (!missing.empty()) {
        bool fresh = false;
        if (m_pages.empty() || !f.packers.back()) {
            AddPage();
            // Without an open page nothing can be baked, so the call ends before adding any quads.
            if (m_pages.empty() || !f.packers.back()) return;
            fresh = true;
        }
        const int pageIndex = int(m_pages.size()) - 1;
        stbtt_pack_context& ctx = f.packers.back()->ctx;
        // Small glyphs get double horizontal detail. It is set on each pass because buckets of
        // different sizes share a page's context.
        stbtt_PackSetOversampling(&ctx, bucket.px <= 48 ? 2u : 1u, 1);
        std::vector<stbtt_packedchar> chars(missing.size());
        for (auto& pc : chars) pc.xadvance = -1;  // marks glyphs the packer did not place
        stbtt_pack_range range{};
        range.font_size = float(bucket.px);
        range.array_of_unicode_codepoints = missing.data();
        range.num_chars = int(missing.size());
        range.chardata_for_range = chars.data();
        stbtt_PackFontRanges(&ctx, f.ttf.data(), 0, &range, 1);
        // The packer changed the pixels behind the texture's back, so the texture has to be told.
        m_pages[size_t(pageIndex)]->MarkChanged();
        std::vector<int> left;
        for (size_t i = 0; i < missing.size(); ++i) {
            if (chars[i].xadvance == -1) {
                left.push_back(missing[i]);
                continue;
            }
            Impl::Glyph g;
            g.pc = chars[i];
            // A blank such as a space has an empty rectangle and keeps page -1. It is still
            // stored, so it is not baked again.
            if (chars[i].x1 > chars[i].x0 && chars[i].y1 > chars[i].y0) g.page = pageIndex;
            bucket.glyphs[char32_t(missing[i])] = g;
        }
        if (!left.empty()) {
            // The page is full: close it and place the rest on a fresh one. What does not fit
            // even an empty page draws nothing.
            stbtt_PackEnd(&f.packers.back()->ctx);
            // The null entry makes the next pass, or a later Layout call, open a new page, and
            // tells the destructor that this context is already ended.
            f.packers.back().reset();
            // This ends the loop: if a new page took none of them, another would not either. They
            // are stored as blanks so later calls do not retry.
            if (fresh && left.size() == missing.size()) {
                for (int c : left) bucket.glyphs[char32_t(c)] = Impl::Glyph{};
                left.clear();
            }
        }
        missing = std::move(left);
    }

    const float scale = f.Scale(size);
    // scale turns font units into pixels at the requested size, while s resizes baked pixels. Size
    // 17 uses bucket 18, so s is about 0.944.
    const float s = size / float(bucket.px);
    const float lineHeight = LineHeight(size);
    const float blockHeight = float(lines.size() - 1) * lineHeight + size;
    // The anchor's value is read as a row and column of a 3 by 3 grid: 5 gives column 2 and row 1,
    // the right edge at middle height.
    const int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    // y grows upwards, and top is the block's upper edge. For a rect at y 0 with height 100 and a
    // block of 40, the rows give 100, 70 and 40.
    float top = row == 0 ? rect.y + rect.height : row == 1 ? rect.y + (rect.height + blockHeight) * 0.5f : rect.y + blockHeight;
    const bool exact = std::abs(s - 1) < 1e-4f;
    const float ascent = float(f.ascent) * scale;
    for (size_t li = 0; li < lines.size(); ++li) {
        const auto& line = lines[li];
        float width = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            width += f.Advance(line[i], scale);
            if (i + 1 < line.size()) width += f.Kern(line[i], line[i + 1], scale);
        }
        float pen = col == 0 ? rect.x : col == 1 ? rect.x + (rect.width - width) * 0.5f : rect.x + rect.width - width;
        float baseline = top - ascent - float(li) * lineHeight;
        if (exact) {  // whole pixels keep unscaled glyphs crisp
            pen = std::round(pen);
            baseline = std::round(baseline);
        }
        for (size_t i = 0; i < line.size(); ++i) {
            auto it = bucket.glyphs.find(line[i]);
            if (it != bucket.glyphs.end() && it->second.page >= 0) {
                const stbtt_packedchar& pc = it->second.pc;
                GlyphQuad q;
                // stb's offsets grow downwards, so they are subtracted and the lower one gives the
                // minimum. With baseline 50, yoff -12, yoff2 3 and s 1, the quad spans 47 to 62.
                q.min = Vec2(pen + pc.xoff * s, baseline - pc.yoff2 * s);
                q.max = Vec2(pen + pc.xoff2 * s, baseline - pc.yoff * s);
                // Packer rows start below the reserved ones, so those are added back. v runs down
                // the page while y runs up, so uvMin.y belongs to the quad's top edge.
                q.uvMin = Vec2(float(pc.x0) / kPageSize, float(pc.y0 + kReservedRows) / kPageSize);
                q.uvMax = Vec2(float(pc.x1) / kPageSize, float(pc.y1 + kReservedRows) / kPageSize);
                q.page = it->second.page;
                out.push_back(q);
            }
            // The pen moves on for undrawn glyphs too, so spaces keep their width.
            pen += f.Advance(line[i], scale);
            if (i + 1 < line.size()) pen += f.Kern(line[i], line[i + 1], scale);
        }
    }
}

}  // namespace engine
