#pragma once
// The OpenGL 3.3 renderer. Draws each frame into its own multisampled framebuffer (4x when the
// driver allows, none otherwise): the key light's shadow map (one instanced call for every
// caster, in frames whose casters moved; see ShadowCasters), clear with the main camera's background, opaque groups (one instanced draw call per
// mesh + material), transparent groups back to front with blending and no depth writes, then the
// UI draw list in screen pixels. Lighting is gamma-correct (see SrgbFramebuffer). The result is
// kept for screenshots and blitted to the window, which is then presented.
#include "engine/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Window;

/// First bytes of a file written by GlRenderer::WriteFrameCapture (the version is the last digit).
inline constexpr const char* kFrameCaptureMagic = "TRAYFUL FRAME CAPTURE 2\n";

/// Where lit colours are encoded to sRGB: by sRGB colour buffers (blending and the MSAA resolve
/// on linear values too) or by the shader (blending on encoded values). Lighting is linear both ways.
enum class SrgbFramebuffer {
    Auto,  ///< sRGB colour buffers except on software rasterizers, for which they are slow
    On,    ///< sRGB colour buffers when the driver has them
    Off,   ///< the shader encodes
};

struct GlRendererOptions {
    int samples = 4;       ///< MSAA samples requested; fewer (or none) when unavailable
    /// MSAA samples on a software rasterizer (llvmpipe, softpipe), where every sample is shaded
    /// on the CPU and 4x halves the frame rate; -1: as `samples`.
    int softwareSamples = -1;
    bool present = true;   ///< blit to the window and present at the end of each frame
    SrgbFramebuffer srgb = SrgbFramebuffer::Auto;
};

/// Pixels read back from the GPU: RGBA, first row at the top.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return rgba.empty(); }
    /// Colour at (x, y) pixels with the origin at the bottom-left (as the Screen counts),
    /// components 0..1; zero outside the image.
    Vec4 At(int x, int y) const;
};

class GlRenderer : public Renderer {
public:
    /// A renderer drawing with the window's GL context. nullptr with *error = "renderer: <why>"
    /// when the shaders or framebuffers cannot be made.
    static std::unique_ptr<GlRenderer> Create(std::shared_ptr<Window> window, std::string* error = nullptr,
                                              const GlRendererOptions& options = {});
    ~GlRenderer() override;

    void RenderFrame(Engine& engine) override;
    const FrameStats& lastFrameStats() const override;
    std::shared_ptr<Texture> RenderMeshIcon(const Mesh& mesh, const Material& material, int size) override;
    bool SaveScreenshot(const std::string& pngPath, std::string* error) override;

    /// Draws frames at width x height pixels instead of the window's size (0, 0: follow the
    /// window again); sets the Screen to that size so cameras and UI lay out for it.
    void SetTargetSize(int width, int height);
    /// Size of the frame being drawn, pixels.
    int targetWidth() const;
    int targetHeight() const;
    /// MSAA samples in use (0: none).
    int samples() const;
    /// Whether frames are drawn into sRGB colour buffers.
    bool srgbFramebuffer() const;
    /// The last frame's pixels (empty before the first frame).
    PixelImage ReadFrame();

    /// Writes what the last frame drew, with no engine types in it, for a stand-alone GL program to
    /// draw again (bench/minimal_gl): the shaders' sources and uniforms, the meshes, textures,
    /// instances of each group, the shadow casters and the UI vertices. false with
    /// *error = "<path>: <why>" when there is no frame yet or the file cannot be written.
    bool WriteFrameCapture(const std::string& path, std::string* error);

    /// Empty when the GL state the renderer leaves between frames is as documented (blending
    /// off, depth test and writes on, back-face culling, no program, vertex array or buffer
    /// bound); otherwise what differs.
    std::string CheckRestoredState() const;

private:
    struct Impl;
    explicit GlRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
