#pragma once
// An image on the CPU (rows top to bottom), uploaded to the GPU lazily by the renderer on first
// draw and again after each change. Shared through std::shared_ptr<Texture>.
#include "engine/core/Math.h"
#include "engine/render/GpuResource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextureFormat {
    Rgba8,   ///< four bytes per pixel, straight (not premultiplied) alpha
    Alpha8,  ///< one coverage byte per pixel; samples as white with that alpha (font atlases)
};

class Texture {
public:
    /// A texture from pixels (width * height * bytes-per-pixel bytes, first row at the top).
    /// nullptr with *error set when the size and the pixel count disagree.
    static std::shared_ptr<Texture> FromPixels(int width, int height, std::vector<uint8_t> pixels,
                                               TextureFormat format = TextureFormat::Rgba8, std::string* error = nullptr);
    /// A width x height texture of one colour (components 0..1).
    static std::shared_ptr<Texture> Solid(int width, int height, Vec4 color);
    /// Reads a PNG (or any image stb_image reads) as RGBA. nullptr with *error = "<path>: <why>".
    static std::shared_ptr<Texture> Load(const std::string& path, std::string* error = nullptr);

    Texture(int width, int height, TextureFormat format, std::vector<uint8_t> pixels);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::string name;
    bool smooth = true;      ///< linear filtering (false: nearest, for pixel art)
    bool mipmaps = true;     ///< mip chain for minification (RGBA only)

    int width() const { return m_width; }
    int height() const { return m_height; }
    Vec2 size() const { return Vec2(float(m_width), float(m_height)); }
    TextureFormat format() const { return m_format; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    /// Colour at (x, y) from the top-left, components 0..1; out-of-range reads clamp to the edge.
    Vec4 PixelAt(int x, int y) const;

    /// Replaces the pixels (same size and format); false when the count is wrong.
    bool SetPixels(std::vector<uint8_t> pixels);
    /// Direct write access; call MarkChanged() afterwards so the GPU copy is refreshed.
    std::vector<uint8_t>& mutablePixels() { return m_pixels; }
    void MarkChanged() { ++m_version; }
    uint64_t version() const { return m_version; }

    /// The renderer's copy, or nullptr before the first draw. For renderers.
    GpuResource* gpu() const { return m_gpu.get(); }
    void SetGpu(std::unique_ptr<GpuResource> gpu) const { m_gpu = std::move(gpu); }

private:
    int m_width;
    int m_height;
    TextureFormat m_format;
    std::vector<uint8_t> m_pixels;
    uint64_t m_version = 1;
    mutable std::unique_ptr<GpuResource> m_gpu;
};

/// Bytes per pixel of a format.
int BytesPerPixel(TextureFormat format);

/// The next level of an RGBA8 mip chain: max(1, width / 2) x max(1, height / 2), each texel the
/// average of the source texels it covers (an odd last row or column joins the texel before it).
/// Renderers upload the chain themselves: a software driver would compile shaders to build it.
std::vector<uint8_t> HalveRgba8(const std::vector<uint8_t>& pixels, int width, int height);

/// Writes RGBA pixels (first row at the top) as a PNG. false with *error = "<path>: <why>".
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error = nullptr);

}  // namespace engine
