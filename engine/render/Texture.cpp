/*
 * Creates, loads, samples and saves images held as tightly packed bytes on the CPU. FromPixels,
 * Solid and Load all end in the constructor, which sizes the buffer to the dimensions and format
 * that PixelAt and SetPixels count on. Replacing pixels raises a version number that marks older
 * copies as stale. HalveRgba8 and WritePng work on bare RGBA buffers and need no Texture.
 */
#include "engine/render/Texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace engine {

int BytesPerPixel(TextureFormat format) { return format == TextureFormat::Alpha8 ? 1 : 4; }

Texture::Texture(int width, int height, TextureFormat format, std::vector<uint8_t> pixels)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_format(format), m_pixels(std::move(pixels)) {
    // Pads a short buffer with zeros and cuts a long one without reporting it; FromPixels is the
    // strict way in. Negative dimensions have become 0 by now, which leaves an empty texture.
    m_pixels.resize(size_t(m_width) * size_t(m_height) * size_t(BytesPerPixel(m_format)), 0);
    if (format == TextureFormat::Alpha8) mipmaps = false;
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::vector<uint8_t> pixels, TextureFormat format,
                                             std::string* error) {
    // Stays 0 for a non-positive size, so that is refused even with an empty buffer. A 2x3 image
    // needs 24 bytes as Rgba8 and 6 as Alpha8.
    size_t want = width > 0 && height > 0 ? size_t(width) * size_t(height) * size_t(BytesPerPixel(format)) : 0;
    if (want == 0 || pixels.size() != want) {
        if (error)
            *error = "texture of " + std::to_string(width) + "x" + std::to_string(height) + " needs " + std::to_string(want) +
                     " bytes, got " + std::to_string(pixels.size());
        return nullptr;
    }
    return std::make_shared<Texture>(width, height, format, std::move(pixels));
}

std::shared_ptr<Texture> Texture::Solid(int width, int height, Vec4 color) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Adding 0.5 rounds to the nearest byte, so 0.5 becomes 128. Clamping first keeps the result
    // within 0..255.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint8_t px[4] = {byte(color.x), byte(color.y), byte(color.z), byte(color.w)};
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = px[i % 4];
    return std::make_shared<Texture>(width, height, TextureFormat::Rgba8, std::move(pixels));
}

std::shared_ptr<Texture> Texture::Load(const std::string& path, std::string* error) {
    // Opening the file here first yields the system's reason, such as a missing file, apart from a
    // decoding failure below.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        if (error) *error = path + ": cannot open (" + std::strerror(errno) + ")";
        return nullptr;
    }
    probe.close();
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, so the copy below counts 4
    // and not `channels`.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        if (error) *error = path + ": not a readable image (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
        return nullptr;
    }
    std::vector<uint8_t> pixels(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    auto t = std::make_shared<Texture>(w, h, TextureFormat::Rgba8, std::move(pixels));
    t->name = path;
    return t;
}

Vec4 Texture::PixelAt(int x, int y) const {
    // An empty texture has no edge to clamp to, so it reads as transparent black.
    if (m_width == 0 || m_height == 0) return Vec4(0);
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    const int bpp = BytesPerPixel(m_format);
    const uint8_t* p = m_pixels.data() + (size_t(y) * size_t(m_width) + size_t(x)) * size_t(bpp);
    if (m_format == TextureFormat::Alpha8) return Vec4(1, 1, 1, p[0] / 255.0f);
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

bool Texture::SetPixels(std::vector<uint8_t> pixels) {
    if (pixels.size() != m_pixels.size()) return false;
    m_pixels = std::move(pixels);
    // A refused buffer returns before this, leaving both pixels and version as they were.
    ++m_version;
    return true;
}

std::vector<uint8_t> HalveRgba8(const std::vector<uint8_t>& pixels, int width, int height) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    // Bad input gives an all-zero image of the right size, not an error.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4) return out;
    // Texel (x, y) covers source columns [x0, x1) and rows [y0, y1).
    for (int y = 0; y < h; ++y) {
        const int y0 = height == 1 ? 0 : 2 * y, y1 = height == 1 ? 1 : (y == h - 1 ? height : 2 * y + 2);
        for (int x = 0; x < w; ++x) {
            // The last texel also takes an odd leftover column: width 5 gives two texels, covering
            // columns 0 to 1 and 2 to 4.
            const int x0 = width == 1 ? 0 : 2 * x, x1 = width == 1 ? 1 : (x == w - 1 ? width : 2 * x + 2);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* p = pixels.data() + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const unsigned n = unsigned((y1 - y0) * (x1 - x0));
            uint8_t* o = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // Adding n / 2 rounds to nearest where plain division would cut: a sum of 10 over 4
            // texels gives 3, not 2.
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
        if (error) *error = path + ": no image to write (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    // The last argument is the row stride in bytes; rows follow each other without padding.
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = path + ": cannot write the PNG (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace engine
