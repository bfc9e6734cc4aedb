/*
 * Draws the scene and the UI with OpenGL into an off-screen target, which can be shown in the
 * window, read back, saved or captured. Create builds the programs and the target. RenderFrame
 * then runs its passes in a fixed order: shadow map, clear, scene, UI, resolve. GlRenderer::Impl
 * holds the state the passes share, such as the shadow matrix and the mesh variant in use. Meshes
 * and textures carry their own GPU copies, which Upload makes or refreshes when they are drawn and
 * the Graveyard collects for deletion. Each pass relies on the GL state that RestoreState leaves
 * behind.
 */
#include "engine/render/GlRenderer.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/UiDrawList.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace engine {
namespace {

// Counts from 1, so the default owner 0 of a new GlMesh or GlTexture matches no renderer. A number
// is used rather than the address of the Impl because an address can be handed out again once a
// renderer is gone, and an old copy would then pass as current.
std::atomic<uint64_t> g_nextRendererId{1};

// ---- GPU resources and render targets ---------------------------------------------------------
// GL names whose CPU owners went away; deleted at the start of the next frame, while the
// renderer's context is current.
struct Graveyard {
    // Names waiting for deletion. A name queued here is also still in its live set; Bury removes
    // it from both when it deletes it. If it stayed in the live set, the destructor of Impl would
    // delete that number again, perhaps after GL had given it to another object.
    std::vector<GLuint> buffers, arrays, textures;
    // Everything made for meshes and textures and not yet deleted, so a renderer that goes away
    // first can free the copies its meshes and textures still hold.
    std::unordered_set<GLuint> liveBuffers, liveArrays, liveTextures;
};

// The GPU copy of a Mesh, held by the mesh itself. Upload compares owner and ver to decide whether
// the copy still fits. The destructor makes no GL call, because the mesh may be dropped while
// another context, or none, is current; it only queues the names. Once the renderer is gone, grave
// no longer locks and nothing is queued, as the destructor of Impl has deleted the names by then.
struct GlMesh final : GpuResource {
    uint64_t owner = 0, ver = 0;
    std::weak_ptr<Graveyard> grave;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    uint64_t ownerId() const override { return owner; }
    uint64_t version() const override { return ver; }
    ~GlMesh() override {
        if (auto g = grave.lock()) {
            g->arrays.push_back(vao);
            g->buffers.push_back(vbo);
            g->buffers.push_back(ibo);
        }
    }
};

// The GPU copy of a Texture, with the same ownership rules as GlMesh. The size is kept so that
// Upload can tell new pixels of the same size, which refill this name in place, from a new size,
// which needs a new name.
struct GlTexture final : GpuResource {
    uint64_t owner = 0, ver = 0;
    std::weak_ptr<Graveyard> grave;
    GLuint name = 0;
    int width = 0, height = 0;
    bool mips = false;  // levels 1.. were uploaded (and follow each refill)
    uint64_t ownerId() const override { return owner; }
    uint64_t version() const override { return ver; }
    ~GlTexture() override {
        if (auto g = grave.lock()) g->textures.push_back(name);
    }
};

// A colour + depth target, multisampled when samples > 0, with a single-sampled colour texture
// that the multisampled image is resolved into (and read back from).
struct Target {
    // samples is what the driver granted, not what was asked for. It is set only when above 1, so
    // 0 means that drawing goes straight into fbo. A width of 0 marks a target that is not made;
    // after a failed Create it differs from the wanted size, which makes RenderFrame try again.
    int width = 0, height = 0, samples = 0;
    bool srgb = false;  // the colour buffers encode sRGB on write (else the shader encodes)
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    GLuint fbo = 0, color = 0, depth = 0;

    // Passes draw into this framebuffer, while reading and presenting use fbo. With multisampling
    // fbo holds the new image only after Resolve.
    GLuint drawFbo() const { return samples > 0 ? msaaFbo : fbo; }

    // There is no destructor doing this, so whoever owns a Target has to call it with the context
    // current: the destructor of Impl does so for the frame and RenderMeshIcon for its own target.
    // The reset at the end zeroes the names, so a second call deletes nothing.
    void Destroy() {
        if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        GLuint rbs[3] = {msaaColor, msaaDepth, depth};
        for (GLuint rb : rbs)
            if (rb) glDeleteRenderbuffers(1, &rb);
        if (color) glDeleteTextures(1, &color);
        *this = Target{};
    }

    // Lighting is linear either way. With sRGB colour buffers blending and the multisample
    // resolve are linear too; without them (not wanted, or refused) the shader encodes.
    bool Create(int w, int h, int wantSamples, bool wantSrgb, std::string* error) {
        // The first attempt passes no error string, because a refused sRGB target is not a failure
        // as long as the plain one can be made. Callers must read srgb afterwards to learn which
        // they got, since the mesh shader has to encode exactly when it is false.
        if (wantSrgb && CreateAs(w, h, wantSamples, true, nullptr)) return true;
        return CreateAs(w, h, wantSamples, false, error);
    }

    // Makes the single-sampled framebuffer first, as it is needed with or without multisampling,
    // and fails if that is incomplete. A multisampled part that cannot be made only costs the
    // smoothing. On failure the target is back to its empty state, and on both ways out
    // framebuffer 0 is bound.
    bool CreateAs(int w, int h, int wantSamples, bool wantSrgb, std::string* error) {
        Destroy();
        width = w;
        height = h;
        srgb = wantSrgb;
        const GLenum colorFormat = wantSrgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(colorFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        // With multisampling on, nothing draws into this depth buffer, but it has to be there for
        // the case below where drawing falls back to fbo.
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            if (error) *error = "renderer: cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " framebuffer";
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Destroy();
            // Empties the GL error queue. Otherwise errors from a refused sRGB attempt would stay
            // pending after the fallback had worked, and RenderFrame would report them as errors
            // of a frame.
            while (glGetError() != GL_NO_ERROR) {
            }
            return false;
        }
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // Asking for 8 samples on a driver that allows 4 gives 4. Asking for 0 or 1 skips the
        // multisampled part altogether and leaves samples at 0.
        int s = std::min(wantSamples, int(maxSamples));
        if (s > 1) {
            glGenRenderbuffers(1, &msaaColor);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, colorFormat, w, h);
            glGenRenderbuffers(1, &msaaDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, w, h);
            glGenFramebuffers(1, &msaaFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
                samples = s;
            } else {  // no multisampling here: draw straight into the single-sampled target
                glDeleteFramebuffers(1, &msaaFbo);
                glDeleteRenderbuffers(1, &msaaColor);
                glDeleteRenderbuffers(1, &msaaDepth);
                msaaFbo = msaaColor = msaaDepth = 0;
            }
        }
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    // Blitting from a multisampled framebuffer needs source and destination rectangles of the same
    // size, so scaling to the window is a separate blit in RenderFrame. Only colour is resolved.
    // The read and draw bindings are left changed, and callers bind what they need next.
    void Resolve() const {
        if (samples == 0) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // Pixels of the resolved image, first row at the top.
    PixelImage Read() const {
        PixelImage img;
        // A target that was never made, or whose Create failed, gives an empty image with width
        // and height 0.
        if (!fbo) return img;
        img.width = width;
        img.height = height;
        img.rgba.resize(size_t(width) * size_t(height) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Rows are packed with no padding, so each takes exactly width * 4 bytes, which is what
        // the row copy below counts on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> bottomUp(img.rgba.size());
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const size_t row = size_t(width) * 4;
        // GL returns the bottom row first, so the rows are copied in reverse. With a height of 3,
        // output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
        for (int y = 0; y < height; ++y)
            std::copy_n(bottomUp.data() + size_t(height - 1 - y) * row, row, img.rgba.data() + size_t(y) * row);
        return img;
    }
};

// ---- shaders ----------------------------------------------------------------------------------
constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;   // world to shadow-map texture space
uniform float uNormalOffset;  // receivers look up the map a little off their surface: no acne
uniform float uShadowBias;    // and a little towards the light: casters' stand-ins spare their own surface
uniform vec3 uLightDir;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = transpose(inverse(mat3(aModel))) * aNormal;
    vUv = aUv;
#if MESH_SHADOWS
    vShadow = uShadowMatrix * vec4(world.xyz + normalize(vNormal) * uNormalOffset - normalize(uLightDir) * uShadowBias, 1.0);
#else
    vShadow = vec4(0.0);
#endif
    gl_Position = uViewProj * world;
}
)";

// Depth only, from the key light: the shadow map.
constexpr const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (aModel * vec4(aPosition, 1.0)); }
)";

// The body is empty because depth is written by the rasterizer without any help from the shader,
// and the shadow framebuffer has no colour attachment.
constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// The mesh program comes in variants (see MeshVariantKey): the material's mode, whether it
// has a texture, whether the shadow map is used and whether the output is encoded are constants
// of each, so a software rasterizer, which runs every branch of a shader for every pixel, runs
// only the one it needs.
// Lighting happens in linear space: colours are decoded from sRGB and encoded again on output,
// by an sRGB framebuffer or (uEncode) by hand. The key light's diffuse and highlight are shadowed
// through a filtered shadow map, which also darkens the ambient light under and between items
// (contact darkening). A rim term brightens silhouettes against the floor.
constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
uniform vec4 uColor;
uniform vec3 uAlbedo;       // untextured: the colour decoded from sRGB
uniform sampler2D uTexture;
const int uMode = MESH_MODE;  // 0 lit, 1 unlit, 2 transparent
uniform vec3 uLightDir;     // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uEye;
uniform vec3 uViewForward;
uniform int uOrthographic;
uniform float uSpecular;
uniform float uShininess;
uniform float uRim;
uniform vec3 uRimColor;
uniform sampler2DShadow uShadowMap;
const int uShadows = MESH_SHADOWS;  // 1: the shadow map holds this frame's casters
uniform vec2 uShadowTexel;  // one texel of the map, texture units
uniform float uSoftness;    // filter radius of the shadow edge, texels
uniform float uContact;     // 0..1, how much the shadow darkens the ambient too
const int uEncode = MESH_ENCODE;    // 1: no sRGB framebuffer, encode here
uniform float uTint;        // transparent: share of the lit colour laid over what is behind
out vec4 oColor;
vec3 ToLinear(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}
vec3 ToSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}
// Rotated-grid taps; each is a 2x2 bilinear depth comparison.
const vec2 kTaps[4] = vec2[](vec2(-0.38, -0.92), vec2(0.92, -0.38), vec2(0.38, 0.92), vec2(-0.92, 0.38));
float ShadowAt(vec3 q, float radius) {
    float s = 0.0;
    for (int i = 0; i < 4; ++i) s += texture(uShadowMap, vec3(q.xy + kTaps[i] * radius * uShadowTexel, q.z));
    return s * 0.25;
}
void main() {
#if MESH_TEXTURED
    vec4 base = uColor * texture(uTexture, vUv);
#else
    vec4 base = uColor;
#endif
    if (uMode == 1) { oColor = uEncode == 1 ? base : vec4(ToLinear(base.rgb), base.a); return; }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = uOrthographic == 1 ? -uViewForward : normalize(uEye - vWorld);
    vec3 l = normalize(-uLightDir);
#if MESH_TEXTURED
    vec3 albedo = ToLinear(base.rgb);
#else
    vec3 albedo = uAlbedo;  // ToLinear(uColor.rgb), once per material
#endif
    float lit = 1.0, open = 1.0;
    vec3 q = vShadow.xyz / vShadow.w;
    if (uShadows == 1 && uMode == 0 && all(greaterThan(q, vec3(0.0))) && all(lessThan(q, vec3(1.0)))) {
        lit = ShadowAt(q, uSoftness);
        open = mix(1.0, lit, uContact);
    }
    float diffuse = max(dot(n, l), 0.0) * lit;
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5) * open;
    vec3 h = normalize(l + v);
    float highlight = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), uShininess) * uSpecular * lit : 0.0;
    float fresnel = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0);
    vec3 color;
    float alpha = 1.0;
    color = albedo * (ambient + uLightColor * diffuse) * (uMode == 2 ? uTint : 1.0) + uLightColor * highlight +
            uRimColor * (fresnel * uRim * open);
    // Glass thickens towards its edges and where it catches the light; faced straight on, a
    // faint pane keeps what lies behind it in its own colour.
    if (uMode == 2) alpha = clamp(base.a * (1.0 + 2.0 * fresnel) + highlight * 0.5, 0.0, 1.0);
    oColor = vec4(uEncode == 1 ? ToSrgb(color) : clamp(color, 0.0, 1.0), alpha);
}
)";

// Turns UI pixels, counted from the bottom-left, into clip space. On an 800x600 screen the point
// (400, 150) becomes (0, -0.5). Since uScreen is the UI's own size, the UI fills the target even
// if the two sizes differ.
constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Colours are neither decoded nor encoded here. DrawUi runs with GL_FRAMEBUFFER_SRGB off, so the
// values reach the target as given, and UI blending happens on those encoded values.
constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = vColor * texture(uTexture, vUv); }
)";

// ---- programs, lighting and views -------------------------------------------------------------
// `defines` go in right after each source's first line (its #version).
GLuint CompileProgram(const char* vs, const char* fs, const char* what, std::string* error, const std::string& defines = {}) {
    // Returns 0 after filling in error. Every failure path of CompileProgram also deletes what it
    // had made so far, so the caller has nothing to clean up when it gets 0.
    auto compile = [&](GLenum kind, const char* src) -> GLuint {
        GLuint s = glCreateShader(kind);
        const char* eol = std::strchr(src, '\n');
        const char* rest = eol ? eol + 1 : src + std::strlen(src);
        const char* parts[3] = {src, defines.c_str(), rest};
        // GLSL wants #version before anything else but blanks and comments, so the defines cannot
        // simply be put in front. The source goes in as three pieces: the first line with its
        // newline, the defines, and the rest, where -1 means up to the terminating zero. With no
        // newline, the first piece is the whole source and the last is empty.
        const GLint lengths[3] = {GLint(rest - src), GLint(defines.size()), -1};
        glShaderSource(s, 3, parts, lengths);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            if (error) *error = std::string("renderer: the ") + what + " shader does not compile: " + log;
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint v = compile(GL_VERTEX_SHADER, vs);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Shaders attached to a program are only marked for deletion here and go away together with
    // the program, so the program is all that has to be tracked.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("renderer: the ") + what + " shader does not link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Eight packed floats, 32 bytes: position at byte 0, uv at 8, colour at 16. The attribute pointers
// set in Create use these offsets and WriteFrameCapture writes the array out as raw bytes, so a
// change of layout has to be made in both places and in whatever reads captures.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
};

// A stretch of uiVertices drawn in one call with one texture. The texture pointer does not own
// anything: the texture has to live until DrawUi has used the run, and for as long as
// WriteFrameCapture may still be asked for this frame.
struct UiRun {
    const Texture* texture;
    GLint first;
    GLsizei count;
};

// Uniform locations of a mesh program variant.
struct MeshUniforms {
    // FindMeshUniforms fills this struct by position, and all members have the same type, so
    // fields added or moved here without the same change there would compile and mix up the
    // uniforms.
    GLint viewProj, color, albedo, texture, lightDir, lightColor, sky, ground, eye, viewForward, orthographic, specular, shininess, rim;
    GLint tint, rimColor, shadowMatrix, normalOffset, shadowBias, shadowMap, shadowTexel, softness, contact;
};

MeshUniforms FindMeshUniforms(GLuint p) {
    // A uniform that a variant does not use gets location -1, and GL ignores writes to -1. That is
    // why SetLighting and SetMaterial can set the full list for every variant without asking which
    // one is bound.
    auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
    return MeshUniforms{at("uViewProj"),    at("uColor"),      at("uAlbedo"),      at("uTexture"),     at("uLightDir"),    at("uLightColor"),
                        at("uSky"),         at("uGround"),     at("uEye"),         at("uViewForward"), at("uOrthographic"),
                        at("uSpecular"),    at("uShininess"),  at("uRim"),         at("uTint"),        at("uRimColor"),
                        at("uShadowMatrix"), at("uNormalOffset"), at("uShadowBias"), at("uShadowMap"), at("uShadowTexel"),
                        at("uSoftness"),    at("uContact")};
}

// The mesh shader's ToLinear on the CPU: a colour component from sRGB to linear.
Vec3 SrgbToLinear(Vec3 c) {
    // Has to stay in step with the shader's ToLinear, including the threshold, or untextured
    // materials would differ in brightness from textured ones of the same colour. For example, 0.5
    // becomes about 0.214, while 0.04 takes the straight part and becomes about 0.0031.
    auto one = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return Vec3(one(c.x), one(c.y), one(c.z));
}

// A material's shading mode in the mesh program: 0 lit, 1 unlit, 2 transparent.
int MeshMode(const Material& m) { return m.shader == ShaderKind::Lit ? 0 : m.shader == ShaderKind::Unlit ? 1 : 2; }

// One variant of the mesh program: a mode, whether it samples a texture, whether it reads the
// shadow map (lit only), whether it encodes its output to sRGB itself.
struct MeshVariantKey {
    int mode = 0;
    bool textured = true;
    bool shadows = false;
    bool encode = false;
    // Gives every combination a slot of its own in meshPrograms. Lit, untextured, shadowed and
    // encoding is 0 + 0 + 2 + 1 = 3; the highest is mode 2 with all flags set, 16 + 4 + 2 + 1 =
    // 23.
    size_t index() const { return size_t(mode) * 8 + (textured ? 4 : 0) + (shadows ? 2 : 0) + (encode ? 1 : 0); }
    // The lines that make it from the mesh program's sources (also written into frame captures).
    std::string defines() const {
        return "#define MESH_MODE " + std::to_string(mode) + "\n#define MESH_TEXTURED " + (textured ? "1" : "0") +
               "\n#define MESH_SHADOWS " + (shadows ? "1" : "0") + "\n#define MESH_ENCODE " + (encode ? "1" : "0") + "\n";
    }
};
// Three modes times eight flag combinations. It has to grow with MeshVariantKey::index(), which is
// used to index the array unchecked.
constexpr size_t kMeshVariants = 24;

// A built variant together with what it already knows. Uniform values belong to a program and
// survive while others are bound, so comparing pass with the current pass id is enough to tell
// whether the lighting has to be sent again.
struct MeshProgram {
    GLuint program = 0;
    MeshUniforms mu{};
    uint64_t pass = 0;    // the mesh pass whose lighting it holds
    bool failed = false;  // does not build on this driver: logged once, its groups are skipped
};

// The key light's depth map and the framebuffer that draws it.
struct ShadowMap {
    // A size of 0 means there is no map, which DrawShadows sees as a mismatch with the wanted size
    // and answers with a Create.
    int size = 0;
    GLuint fbo = 0, depth = 0;
    void Destroy() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (depth) glDeleteTextures(1, &depth);
        fbo = depth = 0;
        size = 0;
    }
    // Frees any earlier map first, so it also serves to change the size. If the framebuffer is
    // incomplete everything is freed again and size stays 0.
    bool Create(int s) {
        Destroy();
        glGenTextures(1, &depth);
        glBindTexture(GL_TEXTURE_2D, depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, s, s, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With comparison on, a lookup returns how much of the spot is lit rather than a depth: 1
        // where the tested depth is at most the stored one. Linear filtering then blends four such
        // comparisons, which gives the shader's soft edges. The sampler has to be a
        // sampler2DShadow for this.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        // There is no colour attachment, and a framebuffer that still names one as its draw or
        // read buffer counts as incomplete in GL 3.3.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) {
            Destroy();
            return false;
        }
        size = s;
        return true;
    }
};

// What the mesh shader needs to know about the camera. RenderFrame fills lastView with it, and
// RenderMeshIcon makes one of its own, so an icon leaves the view stored for a capture untouched.
struct View {
    Mat4 viewProj{1};
    Vec3 eye{0};
    Vec3 forward{0, 0, -1};
    bool orthographic = false;
    bool mirrored = false;  // the view flips handedness, so outward faces wind clockwise on screen
};

}  // namespace

// y counts from the bottom although the rows are stored from the top. In a 4x3 image At(1, 0)
// reads pixel (3 - 1 - 0) * 4 + 1 = 9, which is byte 36. Points outside the image give all zeros,
// and channels are scaled from 0..255 to 0..1.
Vec4 PixelImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Vec4(0);
    const uint8_t* p = rgba.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

// ---- the renderer's state ---------------------------------------------------------------------
struct GlRenderer::Impl {
    // Also tells the destructor whether there is a context to clean up in: without a window it
    // returns at once and no GL name is freed.
    std::shared_ptr<Window> window;
    GlRendererOptions options;
    uint64_t id = g_nextRendererId++;
    std::shared_ptr<Graveyard> grave = std::make_shared<Graveyard>();
    // Filled as materials ask for variants, so most slots can stay empty. An entry remembers a
    // failed build too, see MeshVariant.
    std::array<MeshProgram, kMeshVariants> meshPrograms{};
    GLuint meshProgram = 0, uiProgram = 0, shadowProgram = 0;  // meshProgram: the variant in use
    GLint shadowViewProj = -1;
    MeshUniforms mu{};  // the locations of the variant in use
    // The lighting of the mesh pass under way, given to each variant the pass uses.
    struct MeshPass {
        LightSettings light;
        Vec3 direction{0, -1, 0};
        View view;
        bool shadows = false, encode = false;
        uint64_t id = 0;
    } pass;
    ShadowMap shadowMap;
    // Kept between frames along with the map. DrawShadows works it out from the light's current
    // fit before the scene pass hands it to the mesh shader.
    Mat4 shadowMatrix{1};  // world to shadow-map texture space, this frame
    bool shadowsThisFrame = false;
    bool shadowDrawn = false;  // this frame drew the shadow map (rather than keeping the last one)
    ShadowCasters shadowCasters;  // what the shadow map was last drawn with
    // The last frame's view, background and UI size, for WriteFrameCapture.
    bool sceneDrawn = false;
    View lastView;
    Vec4 lastClear{0, 0, 0, 1};
    int uiWidth = 0, uiHeight = 0;
    std::shared_ptr<Mesh> shadowProxy;
    GLint uiScreen = -1, uiTexture = -1;
    GLuint instanceVbo = 0, shadowInstanceVbo = 0, uiVao = 0, uiVbo = 0;
    Target frame;
    int overrideWidth = 0, overrideHeight = 0;
    bool haveFrame = false;
    FrameStats stats;
    std::shared_ptr<Texture> white = Texture::Solid(1, 1, Vec4(1));
    RenderList list;
    // Points into the groups of list, so it is valid only until the next Build. DrawScene refills
    // it each time.
    std::vector<const engine::DrawGroup*> sceneGroups;
    std::vector<float> instanceData;
    std::vector<UiVertex> uiVertices;
    std::vector<UiRun> uiRuns;
    std::vector<GlyphQuad> glyphs;
    bool warnedNoFont = false;
    bool iconSrgb = false;
    bool srgb = false;  // frames are drawn into sRGB colour buffers when the driver has them
    bool warnedGlError = false;

    ~Impl() {
        // Create leaves window empty until the programs are built, and sets it on its failure path
        // just so that this destructor does its work.
        if (!window) return;
        window->MakeCurrent();
        frame.Destroy();
        shadowMap.Destroy();
        if (shadowProgram) glDeleteProgram(shadowProgram);
        for (MeshProgram& p : meshPrograms)
            if (p.program) glDeleteProgram(p.program);
        if (uiProgram) glDeleteProgram(uiProgram);
        if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
        if (shadowInstanceVbo) glDeleteBuffers(1, &shadowInstanceVbo);
        if (uiVbo) glDeleteBuffers(1, &uiVbo);
        if (uiVao) glDeleteVertexArrays(1, &uiVao);
        // Meshes and textures that outlive the renderer keep copies that point at a dead
        // graveyard: delete their names here, while the context is still current.
        Bury();
        // Bury has just taken the queued names out of the live sets, so these are the names whose
        // meshes and textures still exist. Those objects keep the numbers but can no longer queue
        // them once grave is gone.
        std::vector<GLuint> b(grave->liveBuffers.begin(), grave->liveBuffers.end());
        std::vector<GLuint> a(grave->liveArrays.begin(), grave->liveArrays.end());
        std::vector<GLuint> t(grave->liveTextures.begin(), grave->liveTextures.end());
        if (!b.empty()) glDeleteBuffers(GLsizei(b.size()), b.data());
        if (!a.empty()) glDeleteVertexArrays(GLsizei(a.size()), a.data());
        if (!t.empty()) glDeleteTextures(GLsizei(t.size()), t.data());
        // Must happen here rather than with the other members: shadowProxy and white are destroyed
        // after this body, and their GPU copies would otherwise still find the graveyard and queue
        // names that were just deleted.
        grave.reset();
    }

    // ---- uploads ------------------------------------------------------------------------------
    void Bury() {
        // Needs the context current. RenderFrame calls it before anything is drawn, so copies
        // dropped since the last frame are freed before new ones are made. The names leave the
        // live sets before they are deleted, and the queues end up empty.
        Graveyard& g = *grave;
        for (GLuint n : g.buffers) g.liveBuffers.erase(n);
        for (GLuint n : g.arrays) g.liveArrays.erase(n);
        for (GLuint n : g.textures) g.liveTextures.erase(n);
        if (!g.buffers.empty()) glDeleteBuffers(GLsizei(g.buffers.size()), g.buffers.data());
        if (!g.arrays.empty()) glDeleteVertexArrays(GLsizei(g.arrays.size()), g.arrays.data());
        if (!g.textures.empty()) glDeleteTextures(GLsizei(g.textures.size()), g.textures.data());
        g.buffers.clear();
        g.arrays.clear();
        g.textures.clear();
    }

    // Returns the mesh's GPU copy, making a new one when there is none, when another renderer made
    // it, or when the mesh's version has moved on. A mesh holds one copy at a time, so two
    // renderers drawing the same mesh in turn would upload it each time. After a new upload no
    // vertex array is bound and GL_ARRAY_BUFFER points at the mesh's vertices, so callers bind
    // their own afterwards.
    GlMesh* Upload(const Mesh& mesh) {
        auto* gm = dynamic_cast<GlMesh*>(mesh.gpu());
        if (gm && gm->owner == id && gm->ver == mesh.version()) return gm;
        auto fresh = std::make_unique<GlMesh>();
        fresh->owner = id;
        fresh->ver = mesh.version();
        fresh->grave = grave;
        std::vector<float> interleaved;
        // Eight floats per vertex, a stride of 32 bytes: position at 0, normal at 12, uv at 24.
        // Normals and uvs are read for every position, so the mesh has to have as many of each.
        interleaved.reserve(mesh.vertexCount() * 8);
        for (size_t i = 0; i < mesh.vertexCount(); ++i) {
            const Vec3& p = mesh.positions()[i];
            const Vec3& n = mesh.normals()[i];
            const Vec2& t = mesh.uvs()[i];
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
        }
        glGenVertexArrays(1, &fresh->vao);
        glBindVertexArray(fresh->vao);
        glGenBuffers(1, &fresh->vbo);
        glBindBuffer(GL_ARRAY_BUFFER, fresh->vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        // A mat4 attribute takes four locations, 3 to 6, one per column. The divisor of 1 moves
        // them on once per instance instead of once per vertex. Their pointers are not set here,
        // because they depend on where a group starts in the instance buffer; DrawGroup and
        // DrawShadows set them.
        for (GLuint c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(3 + c);
            glVertexAttribDivisor(3 + c, 1);
        }
        glGenBuffers(1, &fresh->ibo);
        // The index buffer binding is part of the vertex array, so this must come while the array
        // is bound, and binding the array later is enough to draw.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices().size() * sizeof(uint32_t)), mesh.indices().data(), GL_STATIC_DRAW);
        fresh->indexCount = GLsizei(mesh.indices().size());
        glBindVertexArray(0);
        // Noted before the mesh takes the copy over, so from here on the renderer can free the
        // names even if the mesh outlives it.
        grave->liveArrays.insert(fresh->vao);
        grave->liveBuffers.insert({fresh->vbo, fresh->ibo});
        GlMesh* raw = fresh.get();
        mesh.SetGpu(std::move(fresh));
        return raw;
    }

    // Levels 1.. of an RGBA texture's chain, built on the CPU (glGenerateMipmap would have a
    // software driver compile and run blit shaders, ~0.1 s at the first frame on llvmpipe).
    static void UploadMipLevels(const Texture& tex, bool allocate) {
        std::vector<uint8_t> level = HalveRgba8(tex.pixels(), tex.width(), tex.height());
        int w = tex.width(), h = tex.height();
        // Each side halves, rounds down and stops at 1, which is the chain GL expects: 5x3 gives
        // 2x1, then 1x1. A missing or wrongly sized level would make the texture incomplete for
        // mipmapped sampling. A 1x1 texture never enters the loop. The size is halved before level
        // is sent, because level already holds the smaller image.
        for (GLint n = 1; w > 1 || h > 1; ++n) {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            if (allocate)
                glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            else
                glTexSubImage2D(GL_TEXTURE_2D, n, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            if (w > 1 || h > 1) level = HalveRgba8(level, w, h);
        }
    }

    // Returns a name whose pixels match the texture's version. It binds the texture only when it
    // has something to send, and then to whatever unit is active, so callers select the unit first
    // and bind the result themselves.
    GLuint Upload(const Texture& tex) {
        auto* gt = dynamic_cast<GlTexture*>(tex.gpu());
        if (gt && gt->owner == id && gt->ver == tex.version()) return gt->name;
        if (gt && gt->owner == id && gt->width == tex.width() && gt->height == tex.height()) {
            // Same size, new pixels (a font page that gained glyphs): refill in place.
            glBindTexture(GL_TEXTURE_2D, gt->name);
            // Alpha pages have one byte per pixel, and GL's default of rows aligned to four bytes
            // would skew those whose width is not a multiple of 4.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            bool alpha = tex.format() == TextureFormat::Alpha8;
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex.width(), tex.height(), alpha ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                            tex.pixels().data());
            if (gt->mips) UploadMipLevels(tex, false);
            gt->ver = tex.version();
            return gt->name;
        }
        auto fresh = std::make_unique<GlTexture>();
        fresh->owner = id;
        fresh->ver = tex.version();
        fresh->grave = grave;
        fresh->width = tex.width();
        fresh->height = tex.height();
        glGenTextures(1, &fresh->name);
        glBindTexture(GL_TEXTURE_2D, fresh->name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const bool alpha = tex.format() == TextureFormat::Alpha8;
        if (alpha) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, tex.width(), tex.height(), 0, GL_RED, GL_UNSIGNED_BYTE, tex.pixels().data());
            // Makes a one-channel page read as white with the coverage in alpha. The UI shader can
            // then multiply by the vertex colour for text and pictures alike, with no case of its
            // own for glyphs.
            const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex.width(), tex.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.pixels().data());
        }
        // Alpha pages and textures with nearest filtering get no chain. The result is stored in
        // the copy, because a later refill has to renew the smaller levels exactly when they
        // exist.
        const bool mips = tex.mipmaps && !alpha && tex.smooth;
        if (mips) UploadMipLevels(tex, true);
        fresh->mips = mips;
        // A mipmapped filter may be chosen only when the levels were uploaded, or the texture
        // would be incomplete and sample as black. GL's default minifying filter is a mipmapped
        // one, so it has to be replaced in the other cases.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, !tex.smooth ? GL_NEAREST : mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, tex.smooth ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLuint name = fresh->name;
        grave->liveTextures.insert(name);
        tex.SetGpu(std::move(fresh));
        return name;
    }

    // ---- scene and shadow passes --------------------------------------------------------------
    // The variant's program, built on first use; null when it does not build (logged once).
    MeshProgram* MeshVariant(MeshVariantKey key, std::string* error = nullptr) {
        MeshProgram& p = meshPrograms[key.index()];
        // A failed build is remembered, so a broken variant is not compiled again for every group
        // of every frame. Only the first failing call reports the reason, through error when given
        // and otherwise in the log.
        if (p.program || p.failed) return p.program ? &p : nullptr;
        std::string why;
        p.program = CompileProgram(kMeshVertex, kMeshFragment, "mesh", &why, key.defines());
        if (!p.program) {
            p.failed = true;
            if (error) *error = why;
            else Log::Error(why);
            return nullptr;
        }
        p.mu = FindMeshUniforms(p.program);
        return &p;
    }

    // Starts drawing meshes under one light and view; each variant gets them on first use.
    void BeginMeshPass(const LightSettings& light, Vec3 direction, const View& view, bool shadows, bool encode) {
        // Has to come before any SetMaterial of the pass, and after DrawShadows when shadows are
        // wanted. No GL call is made here. The new id makes what each variant holds out of date,
        // and as it is raised before use, the first pass has id 1 and never matches a new
        // program's 0.
        pass.light = light;
        pass.direction = direction;
        pass.view = view;
        pass.shadows = shadows;
        pass.encode = encode;
        ++pass.id;
    }

    // The variant a material is drawn with in the current pass.
    MeshVariantKey VariantFor(const Material& m) const {
        const int mode = MeshMode(m);
        // Shadows are asked for only in mode 0, because the shader reads the map in that mode
        // alone. The others would otherwise be built twice with the same result.
        return {mode, m.texture != nullptr, pass.shadows && mode == 0, pass.encode};
    }

    // Binds a variant for the current pass; false when it cannot be drawn.
    bool UseMeshVariant(MeshVariantKey key) {
        MeshProgram* p = MeshVariant(key);
        if (!p) return false;
        glUseProgram(p->program);  // every time: other passes bind their own programs in between
        meshProgram = p->program;
        // From here on meshProgram and mu describe the bound program. SetLighting and SetMaterial
        // write through mu, so they must not be reached with another program in use.
        mu = p->mu;
        // Lighting is sent once per variant and pass, however many materials share the variant.
        // The id is noted first, which is fine because SetLighting cannot fail.
        if (p->pass != pass.id) {
            p->pass = pass.id;
            glUniform1i(mu.texture, 0);
            SetLighting(pass.light, pass.direction, pass.view, pass.shadows);
        }
        return true;
    }

    // Sends everything that stays the same for a whole pass to the bound variant; per-material
    // values belong in SetMaterial. It leaves texture unit 0 active, which later texture uploads
    // and binds count on.
    void SetLighting(const LightSettings& light, Vec3 direction, const View& view, bool shadows) {
        Vec3 c = light.color * light.intensity;
        glUniform3f(mu.rimColor, light.rimColor.x, light.rimColor.y, light.rimColor.z);
        glUniformMatrix4fv(mu.shadowMatrix, 1, GL_FALSE, &shadowMatrix[0][0]);
        glUniform1f(mu.normalOffset, shadows ? light.shadowNormalOffset : 0.0f);
        glUniform1f(mu.shadowBias, shadows ? light.shadowBias : 0.0f);
        // The shadow map gets unit 1 and the material's texture unit 0. Two samplers of different
        // kinds on the same unit, which is where both start out, would make a draw call fail with
        // an error.
        glUniform1i(mu.shadowMap, 1);
        // One step of the map in texture units, so a 2048 map gives about 0.00049. Without a map
        // it is 0, which avoids a division by zero.
        const float texel = shadowMap.size > 0 ? 1.0f / float(shadowMap.size) : 0.0f;
        glUniform2f(mu.shadowTexel, texel, texel);
        glUniform1f(mu.softness, light.shadowSoftness);
        glUniform1f(mu.contact, light.contact);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap.depth);
        glActiveTexture(GL_TEXTURE0);
        glUniform3f(mu.lightDir, direction.x, direction.y, direction.z);
        glUniform3f(mu.lightColor, c.x, c.y, c.z);
        glUniform3f(mu.sky, light.skyAmbient.x, light.skyAmbient.y, light.skyAmbient.z);
        glUniform3f(mu.ground, light.groundAmbient.x, light.groundAmbient.y, light.groundAmbient.z);
        glUniform1f(mu.rim, light.rim);
        glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, &view.viewProj[0][0]);
        glUniform3f(mu.eye, view.eye.x, view.eye.y, view.eye.z);
        glUniform3f(mu.viewForward, view.forward.x, view.forward.y, view.forward.z);
        glUniform1i(mu.orthographic, view.orthographic ? 1 : 0);
    }

    // Binds the material's variant and sets its uniforms; false when it cannot be drawn.
    bool SetMaterial(const Material& m) {
        if (!UseMeshVariant(VariantFor(m))) return false;
        glUniform4f(mu.color, m.color.x, m.color.y, m.color.z, m.color.w);
        const Vec3 albedo = SrgbToLinear(Vec3(m.color));
        glUniform3f(mu.albedo, albedo.x, albedo.y, albedo.z);
        glUniform1f(mu.specular, m.specular);
        // The shader raises to this power, and an exponent below 1 would spread the highlight over
        // most of the surface. WriteFrameCapture applies the same limits to shininess and tint and
        // has to follow any change here.
        glUniform1f(mu.shininess, std::max(m.shininess, 1.0f));
        glUniform1f(mu.tint, std::clamp(m.tint, 0.0f, 1.0f));
        // Selected before Upload runs, because a fresh upload binds the texture to the active unit
        // and must not push the shadow map off unit 1.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, Upload(m.texture ? *m.texture : *white));
        return true;
    }

    // One instanced draw of a group whose model matrices start at `firstInstance` in the frame's
    // instance buffer.
    void DrawGroup(const engine::DrawGroup& g, size_t firstInstance, bool viewMirrored) {
        // Comes before the binds below, because uploading changes both the vertex array and the
        // GL_ARRAY_BUFFER binding.
        GlMesh* gm = Upload(*g.mesh);
        glBindVertexArray(gm->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // The start of the group is put into the pointers, as GL 3.3 has no draw call that takes a
        // first instance. With 64-byte matrices, firstInstance 3 gives the columns the offsets
        // 192, 208, 224 and 240. The pointers refer to the buffer bound at this moment, so
        // instanceVbo must be the bound one.
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                                  reinterpret_cast<void*>(firstInstance * sizeof(Mat4) + c * sizeof(Vec4)));
        // A mirrored model and a mirrored view each reverse the winding, and together they cancel
        // out. Without this, culling would remove the visible sides of mirrored items.
        glFrontFace(viewMirrored != g.mirrored ? GL_CW : GL_CCW);
        glDrawElementsInstanced(GL_TRIANGLES, gm->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(g.models.size()));
        ++stats.drawCalls;
        stats.instances += int(g.models.size());
        stats.triangles += int(g.mesh->triangleCount() * g.models.size());
    }

    // Puts the matrices of all groups one after another into a single buffer. The order of groups
    // is the contract with the drawing code: each group starts where the models of the groups
    // before it end. The data replaces that of the previous call.
    void UploadInstances(const std::vector<const engine::DrawGroup*>& groups) {
        instanceData.clear();
        for (const auto* g : groups)
            for (const Mat4& m : g->models) instanceData.insert(instanceData.end(), &m[0][0], &m[0][0] + 16);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceData.size() * sizeof(float)), instanceData.data(), GL_STREAM_DRAW);
    }

    void DrawScene(const LightSettings& light, Vec3 lightDir, const View& view) {
        std::vector<const engine::DrawGroup*>& groups = sceneGroups;  // kept for its storage
        groups.clear();
        for (const auto& g : list.opaque()) groups.push_back(&g);
        for (const auto& g : list.transparent()) groups.push_back(&g);
        if (groups.empty()) return;
        UploadInstances(groups);
        // The shader encodes exactly when the target does not. If both or neither did, the picture
        // would come out too bright or too dark.
        BeginMeshPass(light, lightDir, view, shadowsThisFrame, !frame.srgb);
        if (frame.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        size_t first = 0;
        const Material* bound = nullptr;
        bool drawable = false;
        for (const auto& g : list.opaque()) {
            // Setting a material is skipped while neighbouring groups share it. The answer is kept
            // in drawable, so the later groups of a material that cannot be drawn are skipped as
            // well.
            if (g.material != bound) drawable = SetMaterial(*g.material);
            bound = g.material;
            if (drawable) DrawGroup(g, first, view.mirrored);
            // Counted even when the group was not drawn, since its matrices are in the buffer all
            // the same and the next group's start depends on them. The transparent groups carry on
            // from this count, as they were appended after the opaque ones.
            first += g.models.size();
        }
        if (!list.transparent().empty()) {
            glEnable(GL_BLEND);
            // Alpha has its own factors so that coverage adds up properly: 0.5 over an opaque 1
            // gives 0.5 + 0.5 = 1. With the colour factors it would be 0.25 + 0.5 = 0.75 and the
            // target would turn see-through.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Depth is still tested, so opaque things hide the panes behind them, but panes write
            // none, so one does not cut away another drawn after it.
            glDepthMask(GL_FALSE);
            for (const auto& g : list.transparent()) {
                if (SetMaterial(*g.material)) {
                    // Inner walls first, then the outer ones over them.
                    glCullFace(GL_FRONT);
                    DrawGroup(g, first, view.mirrored);
                    glCullFace(GL_BACK);
                    DrawGroup(g, first, view.mirrored);
                    // DrawGroup ran twice and counted the models each time. For 10 models that is
                    // 20 - 10 = 10 instances, while the two draw calls and the doubled triangles
                    // stay counted, as that work was done.
                    stats.instances -= int(g.models.size());  // two passes, one set of instances
                }
                first += g.models.size();
            }
        }
        // The UI pass follows and writes colours that are already encoded; left on, this would
        // encode them a second time.
        glDisable(GL_FRAMEBUFFER_SRGB);
    }

    // The key light's depth of the casters' stand-ins (see ShadowCasters), all in one instanced
    // call: soft shadows need no exact outline, and one call keeps the frame's draw-call budget
    // whatever the number of kinds. Drawn only when the casters or the light's fit moved; a
    // settled heap keeps last frame's map.
    const std::shared_ptr<Mesh>& ShadowProxy() {
        // Made on first use and then kept, since Upload stores the GPU copy in the mesh and a new
        // mesh each frame would mean a new upload each frame.
        if (!shadowProxy) shadowProxy = ShadowProxyMesh();
        return shadowProxy;
    }

    void DrawShadows(const LightSettings& light) {
        shadowsThisFrame = false;
        // Update comes first because the questions to shadowCasters below ask about this frame's
        // casters. shadowsThisFrame is cleared before it, so each early return leaves the scene
        // pass with the unshadowed variants.
        bool draw = shadowCasters.Update(list, light);
        if (!shadowCasters.any()) return;
        // A new map has no contents, so it must be drawn even when the casters did not move. If it
        // cannot be made its size stays 0 and the next frame with casters comes here again.
        if (shadowMap.size != shadowCasters.mapSize()) {
            if (!shadowMap.Create(shadowCasters.mapSize())) {
                shadowCasters.Invalidate();
                return;
            }
            draw = true;
        }
        const Mat4& lightViewProj = shadowCasters.lightViewProj();
        // Clip space runs from -1 to 1 and the map from 0 to 1, in depth as well. The scale is
        // applied first and the shift after it, so -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
        const Mat4 toTexture = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
        shadowMatrix = toTexture * lightViewProj;
        shadowsThisFrame = true;
        shadowDrawn = draw;
        // The kept map is still valid, and the matrix and the flags are already set, so the scene
        // can use it without any GL work here.
        if (!draw) return;

        const std::vector<float>& proxies = shadowCasters.proxies();
        // A buffer of its own: refilling the scene's instance buffer right after would make the
        // driver wait for this pass to finish.
        glBindBuffer(GL_ARRAY_BUFFER, shadowInstanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(proxies.size() * sizeof(float)), proxies.data(), GL_STREAM_DRAW);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowMap.fbo);
        glViewport(0, 0, shadowMap.size, shadowMap.size);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(shadowProgram);
        glUniformMatrix4fv(shadowViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);  // thin parts (stalks, leaves) cast from either side
        // Pushes the stored depths a little away from the light, more so on steep faces, so that
        // surfaces do not shadow themselves through rounding. The scale works along with the
        // offsets that the mesh vertex shader applies when it looks the map up.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        const GLsizei count = GLsizei(shadowCasters.count());
        GlMesh* gm = Upload(*ShadowProxy());
        glBindVertexArray(gm->vao);
        glBindBuffer(GL_ARRAY_BUFFER, shadowInstanceVbo);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4), reinterpret_cast<void*>(c * sizeof(Vec4)));
        glDrawElementsInstanced(GL_TRIANGLES, gm->indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++stats.drawCalls;
        stats.triangles += ShadowProxyTriangleCount() * int(count);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_CULL_FACE);
        glBindVertexArray(0);
        // The viewport still has the size of the shadow map here. Clear sets it back for the
        // frame, so it has to run between this pass and the scene.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // ---- UI pass ------------------------------------------------------------------------------
    void Quad(Vec2 bl, Vec2 tr, Vec2 uvTopLeft, Vec2 uvBottomRight, Vec4 c, float cosA, float sinA, Vec2 pivot, bool rotate) {
        auto vert = [&](float x, float y, float u, float v) {
            Vec2 p(x, y);
            if (rotate) {
                Vec2 d = p - pivot;
                // A counterclockwise turn, as y points up. With 90 degrees a corner 10 to the
                // right of the pivot ends up 10 above it.
                p = pivot + Vec2(d.x * cosA - d.y * sinA, d.x * sinA + d.y * cosA);
            }
            uiVertices.push_back({p.x, p.y, u, v, c.x, c.y, c.z, c.w});
        };
        // The v coordinates are swapped against y: texture rows start at the top while screen y
        // grows upwards, so the lower corners take the lower-right uv's y.
        vert(bl.x, bl.y, uvTopLeft.x, uvBottomRight.y);
        vert(tr.x, bl.y, uvBottomRight.x, uvBottomRight.y);
        vert(tr.x, tr.y, uvBottomRight.x, uvTopLeft.y);
        vert(bl.x, bl.y, uvTopLeft.x, uvBottomRight.y);
        vert(tr.x, tr.y, uvBottomRight.x, uvTopLeft.y);
        vert(bl.x, tr.y, uvTopLeft.x, uvTopLeft.y);
    }

    // Puts the vertices from firstVertex on into a run. They join the last run if it has the same
    // texture and ends right there: a run at 0 with 6 vertices followed by a quad at 6 becomes one
    // run of 12. Only the last run is considered, because joining an earlier one would change what
    // is painted over what.
    void Append(const Texture* tex, size_t firstVertex) {
        GLsizei count = GLsizei(uiVertices.size() - firstVertex);
        if (count == 0) return;
        if (!uiRuns.empty() && uiRuns.back().texture == tex && size_t(uiRuns.back().first + uiRuns.back().count) == firstVertex) {
            uiRuns.back().count += count;
        } else {
            uiRuns.push_back({tex, GLint(firstVertex), count});
        }
    }

    // Turns the commands into uiVertices and uiRuns in their given order, which is also the
    // painting order. It makes no GL calls. Text may add glyphs to the font pages while it is laid
    // out, so the pages are uploaded only later, in DrawUi, when all text of the frame is in them.
    void BuildUi(const UiDrawList& ui) {
        uiVertices.clear();
        uiRuns.clear();
        std::shared_ptr<Font> font = Font::Default();
        for (const UiDrawCommand& c : ui.commands()) {
            if (!UiCommandDraws(c)) continue;
            const float rad = glm::radians(c.rotationDegrees);
            const bool rotate = c.rotationDegrees != 0;
            const float cosA = std::cos(rad), sinA = std::sin(rad);
            size_t start = uiVertices.size();
            ++stats.uiCommands;
            if (c.kind == UiDrawCommand::Kind::Rect) {
                Vec2 bl(c.rect.x, c.rect.y), tr(c.rect.x + c.rect.width, c.rect.y + c.rect.height);
                if (c.texture) {
                    Quad(bl, tr, {0, 0}, {1, 1}, c.color, cosA, sinA, c.pivot, rotate);
                    Append(c.texture.get(), start);
                    continue;
                }
                // A plain rectangle samples a solid texel of whichever font page is current, so
                // it joins the text around it in one draw call.
                const Texture* tex = white.get();
                Vec2 uv(0.5f, 0.5f);
                if (font && font->firstPage()) {
                    tex = font->firstPage().get();
                    // If the last run already uses a font page, that page is taken instead of the
                    // first one, so Append can extend the run. This works because solidUv holds
                    // for every page.
                    if (!uiRuns.empty())
                        for (const auto& p : font->pages())
                            if (p.get() == uiRuns.back().texture) tex = p.get();
                    uv = font->solidUv();
                }
                Quad(bl, tr, uv, uv, c.color, cosA, sinA, c.pivot, rotate);
                Append(tex, start);
                continue;
            }
            if (!font) {
                if (!warnedNoFont) Log::Warning("renderer: text is not drawn without a font");
                // The warning appears once per renderer; rectangles are still drawn, and text
                // commands are skipped.
                warnedNoFont = true;
                continue;
            }
            glyphs.clear();
            font->Layout(c.text, c.fontSize, c.rect, c.alignment, glyphs);
            for (const GlyphQuad& g : glyphs) {
                // Taken per glyph and not per command, since neighbouring glyphs can lie on
                // different pages. Append joins them again as long as the page stays the same.
                size_t at = uiVertices.size();
                Quad(g.min, g.max, g.uvMin, g.uvMax, c.color, cosA, sinA, c.pivot, rotate);
                Append(font->pages()[size_t(g.page)].get(), at);
            }
        }
        stats.triangles += int(uiVertices.size() / 3);
    }

    // Expects the frame's framebuffer and viewport to be bound already, as Clear leaves them.
    // Depth and culling are off, so the order of the runs alone decides what is on top, and a
    // rectangle whose corners come in reverse is still drawn.
    void DrawUi(const UiDrawList& ui, int width, int height) {
        BuildUi(ui);
        // The state has not been touched yet, so leaving here is the same as not having a UI.
        if (uiRuns.empty()) return;
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(uiProgram);
        glUniform2f(uiScreen, float(width), float(height));
        glUniform1i(uiTexture, 0);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVertices.size() * sizeof(UiVertex)), uiVertices.data(), GL_STREAM_DRAW);
        glActiveTexture(GL_TEXTURE0);
        for (const UiRun& run : uiRuns) {
            glBindTexture(GL_TEXTURE_2D, Upload(*run.texture));
            glDrawArrays(GL_TRIANGLES, run.first, run.count);
            ++stats.drawCalls;
        }
    }

    // The state every pass may assume at its start and that the renderer leaves behind.
    // ---- GL state -----------------------------------------------------------------------------
    void RestoreState() {
        // A pass that changes further state has to have it put back here, because the passes do
        // not set everything they depend on. CheckRestoredState tests a good part of this list and
        // should be kept in step with it.
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glUseProgram(0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Unit 1 is emptied first so that unit 0 is the active one at the end.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_FRAMEBUFFER_SRGB);
    }

    // Also prepares the target for the passes that follow, as they set neither the framebuffer nor
    // the viewport. Callers run it with GL_FRAMEBUFFER_SRGB off, so the background colour is
    // stored as given, like the UI colours.
    void Clear(Vec4 c, GLuint fbo, int w, int h) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        // glClear obeys the depth mask; with writes off, the old depths would remain.
        glDepthMask(GL_TRUE);
        glClearColor(c.x, c.y, c.z, c.w);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
GlRenderer::~GlRenderer() = default;

// ---- public interface -------------------------------------------------------------------------
std::unique_ptr<GlRenderer> GlRenderer::Create(std::shared_ptr<Window> window, std::string* error, const GlRendererOptions& options) {
    if (!window) {
        if (error) *error = "renderer: no window to draw into";
        return nullptr;
    }
    window->MakeCurrent();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // sRGB framebuffers cost a software rasterizer about a third of its frame (llvmpipe converts
    // every sample it blends and resolves); there the shader encodes instead.
    const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString may return null when there is no usable context, which counts here as not being
    // a software driver.
    const bool software = rendererName && (std::strstr(rendererName, "llvmpipe") || std::strstr(rendererName, "softpipe"));
    // This is only the wish. The driver may still refuse, so code that draws asks the target's own
    // srgb flag.
    impl->srgb = options.srgb == SrgbFramebuffer::On || (options.srgb == SrgbFramebuffer::Auto && !software);
    // The scene's usual variant is built now: a driver that cannot build it fails here.
    const bool meshBuilds = impl->MeshVariant({0, false, true, !impl->srgb}, error) != nullptr;
    // Each program is built only if the one before it worked, so error keeps the first reason.
    impl->uiProgram = meshBuilds ? CompileProgram(kUiVertex, kUiFragment, "ui", error) : 0;
    impl->shadowProgram = impl->uiProgram ? CompileProgram(kShadowVertex, kShadowFragment, "shadow", error) : 0;
    if (!meshBuilds || !impl->uiProgram || !impl->shadowProgram) {
        impl->window = window;  // lets the destructor free what was made
        return nullptr;
    }
    impl->window = std::move(window);
    impl->shadowViewProj = glGetUniformLocation(impl->shadowProgram, "uViewProj");
    impl->uiScreen = glGetUniformLocation(impl->uiProgram, "uScreen");
    impl->uiTexture = glGetUniformLocation(impl->uiProgram, "uTexture");
    glGenBuffers(1, &impl->instanceVbo);
    glGenBuffers(1, &impl->shadowInstanceVbo);
    glGenVertexArrays(1, &impl->uiVao);
    glBindVertexArray(impl->uiVao);
    glGenBuffers(1, &impl->uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, impl->uiVbo);
    // These settings are stored in uiVao, tied to uiVbo, so DrawUi only has to bind the array and
    // refill the buffer. The offsets 0, 8 and 16 follow UiVertex.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(4 * sizeof(float)));
    // Each sample is shaded on the CPU there: a caller may ask for fewer.
    if (software && options.softwareSamples >= 0) impl->options.samples = options.softwareSamples;
    if (!impl->frame.Create(impl->window->width(), impl->window->height(), impl->options.samples, impl->srgb, error)) return nullptr;
    impl->RestoreState();
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

// Draws one frame and, with options.present, shows it. If the target for a new size cannot be
// made, it logs the reason and returns before anything is drawn or counted.
void GlRenderer::RenderFrame(Engine& engine) {
    Impl& r = *m_impl;
    r.window->MakeCurrent();
    // Deleting is left to this point because the context is certain to be current here.
    r.Bury();
    r.stats = {};
    // A size set through SetTargetSize wins over the window's, separately for each side.
    const int w = r.overrideWidth > 0 ? r.overrideWidth : r.window->width();
    const int h = r.overrideHeight > 0 ? r.overrideHeight : r.window->height();
    if (r.frame.width != w || r.frame.height != h) {
        std::string error;
        if (!r.frame.Create(w, h, r.options.samples, r.srgb, &error)) {
            Log::Error(error);
            return;
        }
    }
    Camera* camera = Camera::main();
    r.shadowDrawn = false;
    r.sceneDrawn = camera != nullptr;
    if (camera) {
        // The list has to be built before the shadows, since DrawShadows looks for its casters in
        // it. The shadows in turn come before Clear, because they bind their own framebuffer and
        // viewport.
        r.list.Build(engine, camera);
        r.DrawShadows(lighting);
    }
    r.lastClear = camera ? camera->backgroundColor : Vec4(0, 0, 0, 1);
    r.Clear(r.lastClear, r.frame.drawFbo(), w, h);
    if (camera) {
        View& view = r.lastView;
        Mat4 v = camera->ViewMatrix();
        view.viewProj = camera->ProjectionMatrix() * v;
        view.eye = camera->transform().position();
        view.forward = camera->transform().forward();
        view.orthographic = camera->orthographic;
        // A negative determinant means that the view matrix mirrors the world, which turns every
        // triangle's winding round. DrawGroup makes up for it.
        view.mirrored = glm::determinant(glm::mat3(v)) < 0;
        r.DrawScene(lighting, glm::normalize(lighting.direction), view);
    }
    // DrawUi clears these too, but it does not run when there is no UiFrame, and a capture would
    // then contain the UI of an earlier frame.
    r.uiVertices.clear();
    r.uiRuns.clear();
    // The UI is laid out in Screen's pixels, which need not match the target's size. The size is
    // stored so that a capture can repeat the same mapping.
    r.uiWidth = Screen::width();
    r.uiHeight = Screen::height();
    if (UiFrame* ui = engine.FindService<UiFrame>()) r.DrawUi(ui->list(), r.uiWidth, r.uiHeight);
    // Comes before the resolve and the blit to the window, so that blending, sRGB conversion and
    // the other settings of the passes are off for them.
    r.RestoreState();
    r.frame.Resolve();
    if (r.options.present) {
        const int ww = r.window->width(), wh = r.window->height();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.frame.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Filtering is needed only when the window and the target differ in size; at equal size a
        // plain copy keeps every pixel exact.
        glBlitFramebuffer(0, 0, w, h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, (ww == w && wh == h) ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        r.window->Present();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.haveFrame = true;
    // Raised before the error check, so the first frame is reported as frame 1.
    ++m_frames;
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !r.warnedGlError) {
        r.warnedGlError = true;  // once: a broken driver would otherwise flood the log
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", unsigned(e));
        Log::Error(std::string("renderer: OpenGL reported error ") + code + " while drawing frame " + std::to_string(m_frames));
    }
}

// Describes the last RenderFrame and is overwritten by the next. Drawing an icon does not change
// it, as RenderMeshIcon puts the numbers back.
const FrameStats& GlRenderer::lastFrameStats() const { return m_impl->stats; }

// Draws one mesh in a square target of its own, reads it back and returns it as a texture with
// straight alpha and a clear background. It can be called between frames: the frame target, the
// stored view and the statistics stay as they were. A mesh without triangles gives a clear icon,
// and a target that cannot be made gives a plain one in the material's colour.
std::shared_ptr<Texture> GlRenderer::RenderMeshIcon(const Mesh& mesh, const Material& material, int size) {
    Impl& r = *m_impl;
    size = std::clamp(size, 1, 4096);
    if (mesh.triangleCount() == 0) return Texture::Solid(size, size, Vec4(0));
    r.window->MakeCurrent();
    Target target;
    std::string error;
    if (!target.Create(size, size, r.options.samples, r.srgb, &error)) {
        Log::Error(error);
        return Texture::Solid(size, size, material.color);
    }
    // Turn the shape so its broad side faces the camera and a little of its depth shows: flat
    // shapes lying in the XZ plane tip towards the viewer, upright ones turn a quarter.
    Vec3 ext = mesh.bounds().size();
    // The angles depend on which side is clearly the thinnest, below 0.6 of the smaller of the
    // other two. A plate of 1 x 0.2 x 1 is thin in y and gets pitch 58; 1 x 1 x 0.3 is thin in z
    // and gets pitch 14 and yaw 20; thin in x only changes yaw to 70. Others keep 22 and 28.
    float pitch = 22, yaw = 28;
    if (ext.y < 0.6f * std::min(ext.x, ext.z)) pitch = 58;
    else if (ext.z < 0.6f * std::min(ext.x, ext.y)) pitch = 14, yaw = 20;
    else if (ext.x < 0.6f * std::min(ext.y, ext.z)) yaw = 70;
    // Read from right to left: the shape is moved so that its box is centred on the origin, turned
    // about y, then tipped about x.
    Mat4 model = glm::rotate(Mat4(1), glm::radians(pitch), Vec3(1, 0, 0)) * glm::rotate(Mat4(1), glm::radians(yaw), Vec3(0, 1, 0)) *
                 glm::translate(Mat4(1), -mesh.bounds().center());
    // Starts from the first vertex and not from zero, so that the box contains nothing but the
    // shape. The test for triangles above stands in for a test that there is a vertex at all.
    MeshBounds turned{Vec3(model * Vec4(mesh.positions()[0], 1)), Vec3(model * Vec4(mesh.positions()[0], 1))};
    for (const Vec3& p : mesh.positions()) {
        Vec3 q = Vec3(model * Vec4(p, 1));
        turned.min = glm::min(turned.min, q);
        turned.max = glm::max(turned.max, q);
    }
    // The centre of the turned shape's box is generally not the turned centre of the old box, so
    // the shape is centred a second time, now as the camera sees it.
    const Vec3 middle = turned.center();
    model = glm::translate(Mat4(1), -middle) * model;
    turned.min -= middle;
    turned.max -= middle;
    const float halfFov = glm::radians(15.0f);
    // Half the larger side plus a tenth as margin. For a turned size of 2 that is 1.1, and 1.1 /
    // tan(15°) is about 4.1. Adding turned.max.z measures the distance from the point nearest to
    // the camera, so that part fits too: with 1 the camera stands at about 5.1.
    float half = std::max(turned.size().x, turned.size().y) * 0.5f * 1.1f;
    float distance = half / std::tan(halfFov) + turned.max.z;
    View view;
    Vec3 eye(0, 0, distance);
    view.viewProj = glm::perspective(2 * halfFov, 1.0f, std::max(distance * 0.05f, 0.01f), distance * 4) *
                    glm::lookAt(eye, Vec3(0), Vec3(0, 1, 0));
    view.eye = eye;
    view.forward = Vec3(0, 0, -1);

    engine::DrawGroup group{&mesh, &material, false, material.queue(), {model}};
    struct Single {
        static void Draw(Impl& impl, const engine::DrawGroup& g, const LightSettings& light, const View& v) {
            std::vector<const engine::DrawGroup*> groups{&g};
            impl.UploadInstances(groups);
            // Icons are lit from a fixed direction, so they look alike whichever way the scene's
            // light points; colours and strengths still come from lighting. Shadows are off,
            // because the map belongs to the scene.
            impl.BeginMeshPass(light, glm::normalize(Vec3(0.45f, -0.65f, -0.6f)), v, false, !impl.iconSrgb);
            if (impl.iconSrgb) glEnable(GL_FRAMEBUFFER_SRGB);
            // Leaves the cleared target as it is, so the icon comes out fully transparent. The
            // caller's RestoreState switches the sRGB setting off again on this way out too.
            if (!impl.SetMaterial(*g.material)) return;
            glEnable(GL_DEPTH_TEST);
            glDepthMask(g.material->transparent() ? GL_FALSE : GL_TRUE);
            glEnable(GL_CULL_FACE);
            if (g.material->transparent()) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glCullFace(GL_FRONT);
                impl.DrawGroup(g, 0, false);
            }
            glCullFace(GL_BACK);
            impl.DrawGroup(g, 0, false);
        }
    };
    // DrawGroup counts into stats, and these draws are not part of the frame.
    FrameStats keep = r.stats;
    r.iconSrgb = target.srgb;
    r.Clear(Vec4(0), target.drawFbo(), size, size);
    Single::Draw(r, group, lighting, view);
    r.stats = keep;
    r.RestoreState();
    target.Resolve();
    PixelImage img = target.Read();
    target.Destroy();
    // The resolved edges hold colour already weighted by coverage; the UI blends straight alpha.
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        uint8_t a = img.rgba[i + 3];
        if (a == 0) {
            img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = 0;
        } else if (a < 255) {
            // Brings the colour back to full strength. A white edge pixel that is half covered
            // over the clear background reads as 128 in all channels, and 128 * 255 / 128 is 255
            // again. The limit is needed because a channel can be larger than alpha, and the
            // result would then wrap round in a byte.
            for (int c = 0; c < 3; ++c) img.rgba[i + size_t(c)] = uint8_t(std::min(255, img.rgba[i + size_t(c)] * 255 / a));
        }
    }
    auto tex = Texture::FromPixels(size, size, std::move(img.rgba));
    // FromPixels may give null, which is passed on to the caller.
    if (tex) tex->name = "icon " + mesh.name;
    return tex;
}

namespace {

// Little-endian (the machines the benchmark runs on) fields of a frame capture.
struct CaptureWriter {
    // Collects the whole capture in memory, so indices can be handed out and parts reordered
    // before anything is written to disk. Strings are a 32-bit length followed by the bytes,
    // without a terminating zero.
    std::vector<char> out;
    void Bytes(const void* p, size_t n) { out.insert(out.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void I32(int32_t v) { Bytes(&v, 4); }
    void F32(float v) { Bytes(&v, 4); }
    void Floats(const float* p, size_t n) { Bytes(p, n * 4); }
    void Str(const std::string& v) {
        U32(uint32_t(v.size()));
        Bytes(v.data(), v.size());
    }
};

}  // namespace

// Writes all that is needed to draw the last frame again: shader sources, uniform values, meshes,
// textures, draw groups and UI vertices. Much of it is collected now and not when the frame was
// drawn, so lighting, materials, meshes and textures must still exist and be unchanged for the
// capture to match. The order of the fields is the file format, and a reader has to follow it step
// by step.
bool GlRenderer::WriteFrameCapture(const std::string& path, std::string* error) {
    Impl& r = *m_impl;
    if (!r.haveFrame) {
        if (error) *error = path + ": no frame has been drawn yet";
        return false;
    }
    r.window->MakeCurrent();
    CaptureWriter c;
    c.Bytes(kFrameCaptureMagic, std::strlen(kFrameCaptureMagic));
    c.U32(uint32_t(r.frame.width));
    c.U32(uint32_t(r.frame.height));
    c.U32(uint32_t(r.options.samples));
    c.U32(r.frame.srgb ? 1 : 0);
    for (const char* src : {kMeshVertex, kMeshFragment, kShadowVertex, kShadowFragment, kUiVertex, kUiFragment}) c.Str(src);
    c.Floats(&r.lastClear.x, 4);

    // The mesh program's uniforms as the scene pass set them (icons drawn since may have changed
    // them): every active one of the lit variant by name (the others have fewer), the material's
    // own ones again per group below.
    r.BeginMeshPass(lighting, glm::normalize(lighting.direction), r.lastView, r.sceneDrawn && r.shadowsThisFrame, !r.frame.srgb);
    if (!r.UseMeshVariant({0, true, r.pass.shadows, r.pass.encode})) {
        if (error) *error = path + ": the mesh program does not build on this driver";
        return false;
    }
    const GLuint program = r.meshProgram;
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    c.U32(uint32_t(active));
    for (GLint i = 0; i < active; ++i) {
        char name[128] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        const GLint at = glGetUniformLocation(program, name);
        // Samplers and booleans are written as integers. A type not listed below is taken as a
        // single value, so a uniform of a new type in the mesh shader, such as an integer vector,
        // has to be added here.
        const bool integer = type == GL_INT || type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW || type == GL_BOOL;
        const int count = type == GL_FLOAT_MAT4 ? 16 : type == GL_FLOAT_VEC4 ? 4 : type == GL_FLOAT_VEC3 ? 3 : type == GL_FLOAT_VEC2 ? 2 : 1;
        c.Str(name);
        c.U32(integer ? 1 : 0);
        c.U32(uint32_t(count));
        float f[16] = {};
        GLint n[16] = {};
        if (integer) {
            glGetUniformiv(program, at, n);
            for (int k = 0; k < count; ++k) c.I32(n[k]);
        } else {
            glGetUniformfv(program, at, f);
            c.Floats(f, size_t(count));
        }
    }
    glUseProgram(0);

    std::vector<const Mesh*> meshes;
    std::vector<const Texture*> textures;
    // Gives each mesh a number in the order of first use, so one that many groups share is stored
    // once. textureIndex does the same for textures.
    auto meshIndex = [&](const Mesh* m) {
        auto it = std::find(meshes.begin(), meshes.end(), m);
        if (it != meshes.end()) return uint32_t(it - meshes.begin());
        meshes.push_back(m);
        return uint32_t(meshes.size() - 1);
    };
    auto textureIndex = [&](const Texture* t) {
        auto it = std::find(textures.begin(), textures.end(), t);
        if (it != textures.end()) return uint32_t(it - textures.begin());
        textures.push_back(t);
        return uint32_t(textures.size() - 1);
    };
    // The passes go into a buffer of their own because the mesh and texture tables are complete
    // only after all groups have been walked. The file has the tables first, so a reader knows
    // every object before an index refers to it.
    CaptureWriter body;
    // The shadow pass: whether the map was drawn in this frame or kept, and what it holds.
    const bool shadows = r.sceneDrawn && r.shadowsThisFrame;
    body.U32(shadows ? 1 : 0);
    body.U32(r.shadowDrawn ? 1 : 0);
    body.U32(uint32_t(r.shadowMap.size));
    body.Floats(&r.shadowCasters.lightViewProj()[0][0], 16);
    body.U32(meshIndex(r.ShadowProxy().get()));
    body.U32(shadows ? uint32_t(r.shadowCasters.count()) : 0);
    if (shadows) body.Floats(r.shadowCasters.proxies().data(), r.shadowCasters.proxies().size());
    // Without a camera the list still has the groups of an earlier frame, so they are left out.
    const size_t opaque = r.sceneDrawn ? r.list.opaque().size() : 0;
    const size_t transparent = r.sceneDrawn ? r.list.transparent().size() : 0;
    body.U32(uint32_t(opaque + transparent));
    for (size_t i = 0; i < opaque + transparent; ++i) {
        const DrawGroup& g = i < opaque ? r.list.opaque()[i] : r.list.transparent()[i - opaque];
        const Material& m = *g.material;
        body.U32(meshIndex(g.mesh));
        body.U32(textureIndex(m.texture ? m.texture.get() : r.white.get()));
        body.U32(i < opaque ? 0 : 1);
        body.U32(r.lastView.mirrored != g.mirrored ? 1 : 0);  // front faces wind clockwise
        body.Floats(&m.color.x, 4);
        const Vec3 albedo = SrgbToLinear(Vec3(m.color));
        body.Floats(&albedo.x, 3);
        body.I32(MeshMode(m));
        body.Str(r.VariantFor(m).defines());  // the variant it was drawn with
        body.F32(m.specular);
        // The same limits as in SetMaterial, so that the file has the values the shader was given.
        body.F32(std::max(m.shininess, 1.0f));
        body.F32(std::clamp(m.tint, 0.0f, 1.0f));
        body.U32(uint32_t(g.models.size()));
        for (const Mat4& model : g.models) body.Floats(&model[0][0], 16);
    }
    body.U32(uint32_t(r.uiWidth));
    body.U32(uint32_t(r.uiHeight));
    body.U32(uint32_t(r.uiVertices.size()));
    body.Bytes(r.uiVertices.data(), r.uiVertices.size() * sizeof(UiVertex));
    body.U32(uint32_t(r.uiRuns.size()));
    for (const UiRun& run : r.uiRuns) {
        body.U32(textureIndex(run.texture));
        body.I32(run.first);
        body.I32(run.count);
    }

    c.U32(uint32_t(meshes.size()));
    for (const Mesh* m : meshes) {
        c.U32(uint32_t(m->vertexCount()));
        for (size_t i = 0; i < m->vertexCount(); ++i) {
            const float v[8] = {m->positions()[i].x, m->positions()[i].y, m->positions()[i].z, m->normals()[i].x,
                                m->normals()[i].y,   m->normals()[i].z,   m->uvs()[i].x,       m->uvs()[i].y};
            c.Floats(v, 8);
        }
        c.U32(uint32_t(m->indices().size()));
        c.Bytes(m->indices().data(), m->indices().size() * 4);
    }
    c.U32(uint32_t(textures.size()));
    for (const Texture* t : textures) {
        c.U32(uint32_t(t->width()));
        c.U32(uint32_t(t->height()));
        // The pixel data's length is written after these flags, since alpha pages take one byte
        // per pixel and the others four. Smaller mip levels are not stored, only the flag that
        // asks for them.
        c.U32(t->format() == TextureFormat::Alpha8 ? 1 : 0);
        c.U32(t->smooth ? 1 : 0);
        c.U32(t->mipmaps ? 1 : 0);
        c.U32(uint32_t(t->pixels().size()));
        c.Bytes(t->pixels().data(), t->pixels().size());
    }
    c.Bytes(body.out.data(), body.out.size());

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    const bool written = std::fwrite(c.out.data(), 1, c.out.size(), f) == c.out.size();
    // fclose comes first in the test, so the file is closed even after a short write. It matters
    // for the result too, as buffered data may fail to reach the disk only at this point.
    if (std::fclose(f) != 0 || !written) {
        if (error) *error = path + ": writing failed (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool GlRenderer::SaveScreenshot(const std::string& pngPath, std::string* error) {
    if (!m_impl->haveFrame) {
        if (error) *error = pngPath + ": no frame has been drawn yet";
        return false;
    }
    // The resolved frame is read rather than the window, so this works without presenting and at
    // the size set by SetTargetSize.
    PixelImage img = ReadFrame();
    return WritePng(pngPath, img.width, img.height, img.rgba, error);
}

// Sets the size of the frames to come; the target itself is remade by the next RenderFrame, and
// until then ReadFrame still gives the old size. If either side is zero or negative, the window's
// size applies again. Screen is told at once, so that UI laid out before the next frame can use
// the new size.
void GlRenderer::SetTargetSize(int width, int height) {
    Impl& r = *m_impl;
    if (width <= 0 || height <= 0) {
        r.overrideWidth = r.overrideHeight = 0;
        Screen::SetVirtual(r.window->width(), r.window->height(), r.window->dpi());
        return;
    }
    r.overrideWidth = width;
    r.overrideHeight = height;
    Screen::SetVirtual(width, height, Screen::dpi());
}

int GlRenderer::targetWidth() const { return m_impl->overrideWidth > 0 ? m_impl->overrideWidth : m_impl->window->width(); }
int GlRenderer::targetHeight() const { return m_impl->overrideHeight > 0 ? m_impl->overrideHeight : m_impl->window->height(); }
// What the current target really has, which may be less than the options asked for; 0 means no
// multisampling.
int GlRenderer::samples() const { return m_impl->frame.samples; }
bool GlRenderer::srgbFramebuffer() const { return m_impl->frame.srgb; }

PixelImage GlRenderer::ReadFrame() {
    // Before the first frame the target exists but nothing has been drawn in it, so an empty image
    // is returned instead.
    if (!m_impl->haveFrame) return {};
    m_impl->window->MakeCurrent();
    return m_impl->frame.Read();
}

// Compares the GL state with what RestoreState sets and returns the differences as one line, such
// as "blending is on, a buffer is bound", or an empty string when all is as expected. It is
// meaningful only between frames, as the passes change these settings while they run.
std::string GlRenderer::CheckRestoredState() const {
    m_impl->window->MakeCurrent();
    std::string out;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) out += (out.empty() ? "" : ", ") + std::string(what);
    };
    GLint v = 0;
    GLboolean b = GL_FALSE;
    expect(!glIsEnabled(GL_BLEND), "blending is on");
    expect(glIsEnabled(GL_DEPTH_TEST), "depth test is off");
    glGetBooleanv(GL_DEPTH_WRITEMASK, &b);
    expect(b == GL_TRUE, "depth writes are off");
    expect(glIsEnabled(GL_CULL_FACE), "culling is off");
    glGetIntegerv(GL_CULL_FACE_MODE, &v);
    expect(v == GL_BACK, "front faces are culled");
    glGetIntegerv(GL_FRONT_FACE, &v);
    expect(v == GL_CCW, "front faces wind clockwise");
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    expect(v == 0, "a program is bound");
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
    expect(v == 0, "a vertex array is bound");
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &v);
    expect(v == 0, "a buffer is bound");
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    expect(v == 0, "an off-screen framebuffer is bound");
    // Reading the error also removes it from GL, so an error reported here does not show up in the
    // next frame's check.
    expect(glGetError() == GL_NO_ERROR, "OpenGL reported an error");
    return out;
}

}  // namespace engine
