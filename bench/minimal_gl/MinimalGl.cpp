// The smallest program that draws what one game frame draws: SDL2, OpenGL 3.3 and nothing of the
// engine. It reads a frame written by `trayful --capture-frame FILE` (the shaders' sources and
// uniforms, meshes, textures, instances, shadow casters, UI vertices) and draws it again and again
// in a window of the same size with the same passes: the shadow map (every frame when the game
// drew it in that frame, else once), the multisampled scene, the glass twice, the UI, the resolve
// and the blit to the window. It prints the frame times as one JSON line. bench/window.sh runs it
// beside the game and reports the ratio.
// Usage: trayful_minimal_gl CAPTURE [SECONDS [PPM]]   (PPM: also write the last frame's pixels there)
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The format's number is part of the compared text, so a capture with another number is refused.
constexpr const char* kMagic = "TRAYFUL FRAME CAPTURE 2\n";

// A cursor over the whole file held in memory. Reads copy the bytes at `at` and move it forward,
// so the order of calls must match the order in the file. Numbers are taken in the machine's own
// byte order. Running short throws with the path and the position.
struct Reader {
    std::vector<char> data;
    size_t at = 0;
    std::string path;
    void Need(size_t n) {
        // Written as a subtraction because at + n could wrap for a huge n. It relies on `at` never
        // passing the end, which holds as Bytes moves it only after this check.
        if (data.size() - at < n) throw std::runtime_error(path + ": ends early at byte " + std::to_string(at));
    }
    void Bytes(void* p, size_t n) {
        Need(n);
        std::memcpy(p, data.data() + at, n);
        at += n;
    }
    uint32_t U32() {
        uint32_t v;
        Bytes(&v, 4);
        return v;
    }
    int32_t I32() {
        int32_t v;
        Bytes(&v, 4);
        return v;
    }
    float F32() {
        float v;
        Bytes(&v, 4);
        return v;
    }
    // A count of items of `size` bytes each that must still fit in the file.
    uint32_t Count(size_t size) {
        uint32_t n = U32();
        // Dividing what is left avoids an overflow in n * size: with 100 bytes left and items of
        // 32, at most 3 are accepted. Callers size their vectors by the result, so a damaged count
        // throws here before it can ask for a huge allocation.
        if (size > 0 && n > (data.size() - at) / size) throw std::runtime_error(path + ": a count at byte " + std::to_string(at - 4) + " runs past the end");
        return n;
    }
    std::vector<float> Floats(size_t n) {
        // The vector is allocated before Bytes checks the length, so n should come from Count, as
        // it does in Load.
        std::vector<float> v(n);
        Bytes(v.data(), n * 4);
        return v;
    }
    std::string Str() {
        uint32_t n = Count(1);
        std::string s(n, '\0');
        Bytes(s.data(), n);
        return s;
    }
};

// integer says which of the two lists holds the components; the other stays empty.
struct Uniform {
    std::string name;
    bool integer = false;
    std::vector<float> f;
    std::vector<int32_t> i;
};

// A vertex is 8 floats, 32 bytes. The GL names stay 0 until Run has made the objects.
struct MeshData {
    std::vector<float> vertices;  // position, normal, uv
    std::vector<uint32_t> indices;
    GLuint vao = 0, vbo = 0, ibo = 0;
};

// With alpha set a pixel is one byte, otherwise four: a 64x64 texture has 4096 or 16384 bytes.
struct TextureData {
    uint32_t width = 0, height = 0;
    bool alpha = false, smooth = true, mipmaps = true;
    std::vector<uint8_t> pixels;
    GLuint name = 0;
};

// One instanced draw: a mesh, a material and a stretch of matrices in the shared instance buffer.
// mesh and texture are positions in Capture's lists. firstInstance counts matrices, not floats or
// bytes.
struct Group {
    uint32_t mesh = 0, texture = 0;
    bool transparent = false, clockwise = false;
    float color[4] = {};
    float albedo[3] = {};  // the colour decoded from sRGB, for variants without a texture
    int32_t mode = 0;
    std::string defines;  // the mesh program's variant: lines put in after each source's #version
    size_t program = 0;   // index into the variants built from them
    float specular = 0, shininess = 1, tint = 1;
    uint32_t instances = 0;
    size_t firstInstance = 0;  // in the scene's instance buffer
};

// One glDrawArrays call with one texture. first and count are in vertices, not floats.
struct UiRun {
    uint32_t texture = 0;
    int32_t first = 0, count = 0;
};

// The frame as read from the file, with its parts referring to each other by position in these
// lists. Run keeps it for its whole length, since drawing reads the counts, materials and GL names
// from it.
struct Capture {
    uint32_t width = 0, height = 0, samples = 0;
    bool srgb = false;
    std::string meshVs, meshFs, shadowVs, shadowFs, uiVs, uiFs;
    float clear[4] = {};
    std::vector<Uniform> uniforms;
    std::vector<MeshData> meshes;
    std::vector<TextureData> textures;
    bool shadows = false, shadowEveryFrame = false;
    uint32_t shadowSize = 0, proxyMesh = 0, proxyCount = 0;
    float lightViewProj[16] = {};
    std::vector<float> proxies;
    std::vector<Group> groups;
    std::vector<float> instances;  // 16 floats each, every group's in turn
    uint32_t uiWidth = 0, uiHeight = 0;
    std::vector<float> uiVertices;  // x, y, u, v, r, g, b, a
    std::vector<UiRun> uiRuns;
};

// The order of the reads is the file format: moving or dropping one shifts everything after it.
// The mesh and texture numbers of groups and UI runs are checked here, because Run uses them as
// indices without a further test.
Capture Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    // The braces fill Reader's members in the order they are declared: the file's bytes, the
    // position and the path.
    Reader r{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, 0, path};
    // The size is compared first so that memcmp does not read past a file shorter than the magic.
    if (r.data.size() < std::strlen(kMagic) || std::memcmp(r.data.data(), kMagic, std::strlen(kMagic)) != 0)
        throw std::runtime_error(path + ": not a frame capture of this version (trayful --capture-frame writes one)");
    r.at = std::strlen(kMagic);
    Capture c;
    c.width = r.U32();
    c.height = r.U32();
    c.samples = r.U32();
    c.srgb = r.U32() != 0;
    if (c.width < 1 || c.height < 1 || c.width > 8192 || c.height > 8192)
        throw std::runtime_error(path + ": frame size " + std::to_string(c.width) + "x" + std::to_string(c.height) + " is out of range");
    for (std::string* s : {&c.meshVs, &c.meshFs, &c.shadowVs, &c.shadowFs, &c.uiVs, &c.uiFs}) *s = r.Str();
    r.Bytes(c.clear, sizeof c.clear);
    // 12 bytes is the smallest uniform: a name length, the integer flag and a component count, 4
    // bytes each. For items of varying length Count gets such a lower bound, and the reads inside
    // the loop check the rest.
    c.uniforms.resize(r.Count(12));
    for (Uniform& u : c.uniforms) {
        u.name = r.Str();
        u.integer = r.U32() != 0;
        uint32_t n = r.U32();
        if (n > 16) throw std::runtime_error(path + ": uniform " + u.name + " has " + std::to_string(n) + " components");
        for (uint32_t k = 0; k < n; ++k) u.integer ? u.i.push_back(r.I32()) : u.f.push_back(r.F32());
    }
    c.meshes.resize(r.Count(8));
    for (MeshData& m : c.meshes) {
        // The file counts vertices of 32 bytes while Floats takes floats: 24 vertices become 192
        // floats.
        m.vertices = r.Floats(size_t(r.Count(32)) * 8);
        m.indices.resize(r.Count(4));
        r.Bytes(m.indices.data(), m.indices.size() * 4);
        for (uint32_t i : m.indices)
            if (i * 8 >= m.vertices.size()) throw std::runtime_error(path + ": a mesh index points past its vertices");
    }
    // Five fields and the pixel count, 4 bytes each, make 24 before any pixels.
    c.textures.resize(r.Count(24));
    for (TextureData& t : c.textures) {
        t.width = r.U32();
        t.height = r.U32();
        t.alpha = r.U32() != 0;
        t.smooth = r.U32() != 0;
        t.mipmaps = r.U32() != 0;
        t.pixels.resize(r.Count(1));
        r.Bytes(t.pixels.data(), t.pixels.size());
        if (t.pixels.size() != size_t(t.width) * t.height * (t.alpha ? 1 : 4)) throw std::runtime_error(path + ": a texture's pixels do not fit its size");
    }
    c.shadows = r.U32() != 0;
    c.shadowEveryFrame = r.U32() != 0;
    c.shadowSize = r.U32();
    r.Bytes(c.lightViewProj, sizeof c.lightViewProj);
    c.proxyMesh = r.U32();
    // A caster is one 4x4 matrix of floats, 64 bytes.
    c.proxyCount = r.Count(64);
    c.proxies = r.Floats(size_t(c.proxyCount) * 16);
    c.groups.resize(r.Count(64));
    for (Group& g : c.groups) {
        g.mesh = r.U32();
        g.texture = r.U32();
        g.transparent = r.U32() != 0;
        g.clockwise = r.U32() != 0;
        r.Bytes(g.color, sizeof g.color);
        r.Bytes(g.albedo, sizeof g.albedo);
        g.mode = r.I32();
        g.defines = r.Str();
        g.specular = r.F32();
        g.shininess = r.F32();
        g.tint = r.F32();
        g.instances = r.Count(64);
        // Taken before this group's matrices are appended, so it is the number of those already
        // there: groups of 5 and 3 instances start at 0 and 5.
        g.firstInstance = c.instances.size() / 16;
        std::vector<float> m = r.Floats(size_t(g.instances) * 16);
        c.instances.insert(c.instances.end(), m.begin(), m.end());
        if (g.mesh >= c.meshes.size() || g.texture >= c.textures.size()) throw std::runtime_error(path + ": a group names a mesh or texture that is not there");
    }
    c.uiWidth = r.U32();
    c.uiHeight = r.U32();
    c.uiVertices = r.Floats(size_t(r.Count(32)) * 8);
    c.uiRuns.resize(r.Count(12));
    for (UiRun& u : c.uiRuns) {
        u.texture = r.U32();
        u.first = r.I32();
        u.count = r.I32();
        // The signs are tested before the casts, as a negative number would turn into a huge
        // size_t. The sum is made in size_t, where two 32-bit values cannot overflow. A run with
        // first 6 and count 6 needs at least 12 vertices.
        if (u.texture >= c.textures.size() || u.first < 0 || u.count < 0 || size_t(u.first) + size_t(u.count) > c.uiVertices.size() / 8)
            throw std::runtime_error(path + ": a UI run points past the UI vertices");
    }
    // Checked only with shadows on, since only then is the mesh drawn as a caster.
    if (c.shadows && c.proxyMesh >= c.meshes.size()) throw std::runtime_error(path + ": the shadow casters' mesh is not there");
    return c;
}

// With `defines` put in right after each source's first line (its #version).
GLuint Compile(const std::string& vs, const std::string& fs, const char* what, const std::string& defines = {}) {
    auto stage = [&](GLenum kind, const std::string& src) {
        GLuint s = glCreateShader(kind);
        const size_t eol = src.find('\n');
        // GLSL wants #version ahead of the other code, so the defines cannot simply go in front. A
        // source of one line without a newline gets one first. Nothing is added after the defines,
        // so they must end in a newline themselves.
        const std::string text = eol == std::string::npos ? src + "\n" + defines : src.substr(0, eol + 1) + defines + src.substr(eol + 1);
        const char* p = text.c_str();
        // GL copies the source during this call, so text may go away when the lambda returns.
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) throw std::runtime_error(std::string("the ") + what + " shader does not compile");
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // The shaders are attached, so this only marks them: GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) throw std::runtime_error(std::string("the ") + what + " shader does not link");
    return p;
}

// Points attributes 3 to 6 of the bound vertex array at one matrix per instance, a column in each.
// The caller must bind the mesh's vertex array first, because that is where the pointers are
// recorded.
void InstanceAttributes(GLuint buffer, size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        // A divisor of 1 moves the attribute on once per instance and not once per vertex.
        glVertexAttribDivisor(3 + c, 1);
        // OpenGL 3.3 has no draw call with a first instance, so the start goes into the offset.
        // For first 5, column 2 begins at byte 5 * 64 + 2 * 16 = 352.
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<void*>(first * 64 + c * 16));
    }
}

// Picks the value of nearest rank without interpolating. v is a copy, so sorting leaves the
// caller's list in its order. For 100 values and q 0.99 the index is 98.51 cut to 98; for 4 values
// and q 0.5 it is 2, the upper of the middle two. An empty list gives 0.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// Loads the capture, opens the window, makes the GL objects once and then repeats the same frame
// until the time is over or the window is closed. Setup failures leave as exceptions that main
// turns into exit code 2; a GL error found at the end gives 1.
int Run(const std::string& path, double seconds, const std::string& ppm) {
    Capture c = Load(path);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no video (") + SDL_GetError() + ")");
    // SDL reads these attributes when it makes the window and the context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth or stencil of its own: the frame is drawn in framebuffers made
    // below and only its colour is copied over.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("minimal GL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(c.width), int(c.height),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) throw std::runtime_error(std::string("cannot create the window (") + SDL_GetError() + ")");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) throw std::runtime_error(std::string("no OpenGL 3.3 core context (") + SDL_GetError() + ")");
    // Without waiting for the display, the times show the cost of drawing and not the refresh
    // rate. The call needs a current context, which SDL_GL_CreateContext has just made.
    SDL_GL_SetSwapInterval(0);
    const GLsizei w = GLsizei(c.width), h = GLsizei(c.height);

    // One program per variant the groups use, as the game builds them.
    std::vector<std::string> variantDefines;
    // Runs parallel to variantDefines: the same position means the same variant. Group::program is
    // that position.
    std::vector<GLuint> meshPrograms;
    for (Group& g : c.groups) {
        auto it = std::find(variantDefines.begin(), variantDefines.end(), g.defines);
        // When nothing is found, the iterator is the end and the index equals the current size,
        // the very slot that the push_backs below fill. Defines A, B, A give programs 0, 1, 0.
        g.program = size_t(it - variantDefines.begin());
        if (it != variantDefines.end()) continue;
        variantDefines.push_back(g.defines);
        meshPrograms.push_back(Compile(c.meshVs, c.meshFs, "mesh", g.defines));
    }
    const GLuint shadowProgram = Compile(c.shadowVs, c.shadowFs, "shadow");
    const GLuint uiProgram = Compile(c.uiVs, c.uiFs, "ui");

    for (MeshData& m : c.meshes) {
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * 4), m.vertices.data(), GL_STATIC_DRAW);
        const GLint sizes[3] = {3, 3, 2};
        // Byte offsets inside the 32-byte vertex: three floats, three more, then two.
        const size_t offsets[3] = {0, 12, 24};
        for (GLuint a = 0; a < 3; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(offsets[a]));
        }
        glGenBuffers(1, &m.ibo);
        // The element buffer binding is stored in the vertex array, so this must happen while
        // m.vao is bound. The draws then need only the vertex array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
    }
    // Unbinds the last mesh so that later buffer setup cannot change its vertex array.
    glBindVertexArray(0);
    for (TextureData& t : c.textures) {
        glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        // The rows are packed without padding. With the default alignment of 4, a one-byte texture
        // 5 pixels wide would be read with 3 bytes skipped after each row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (t.alpha) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GLsizei(t.width), GLsizei(t.height), 0, GL_RED, GL_UNSIGNED_BYTE, t.pixels.data());
            // The single channel is read back as white with that value as alpha, so a shader can
            // sample it like a texture of four channels.
            const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(t.width), GLsizei(t.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
        }
        // The minifying filter below must agree with this choice: a mipmap filter on a texture
        // without its smaller levels makes it incomplete, and it could not be sampled properly.
        const bool mips = t.mipmaps && !t.alpha && t.smooth;
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, !t.smooth ? GL_NEAREST : mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.smooth ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Buffers filled once: the frame is the same every time.
    GLuint instanceVbo = 0, proxyVbo = 0, uiVao = 0, uiVbo = 0;
    glGenBuffers(1, &instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(c.instances.size() * 4), c.instances.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &proxyVbo);
    glBindBuffer(GL_ARRAY_BUFFER, proxyVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(c.proxies.size() * 4), c.proxies.data(), GL_STATIC_DRAW);
    glGenVertexArrays(1, &uiVao);
    glBindVertexArray(uiVao);
    glGenBuffers(1, &uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(c.uiVertices.size() * 4), c.uiVertices.data(), GL_STATIC_DRAW);
    const GLint uiSizes[3] = {2, 2, 4};
    // A UI vertex is also 32 bytes: position at 0, texture coordinates at 8 and colour at 16.
    const size_t uiOffsets[3] = {0, 8, 16};
    for (GLuint a = 0; a < 3; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, uiSizes[a], GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(uiOffsets[a]));
    }
    glBindVertexArray(0);

    // The frame's targets: multisampled colour and depth, resolved into a single-sampled colour.
    const GLenum colorFormat = c.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    GLuint resolveFbo = 0, resolveColor = 0, msaaFbo = 0, msaaColor = 0, msaaDepth = 0, depth = 0;
    glGenTextures(1, &resolveColor);
    glBindTexture(GL_TEXTURE_2D, resolveColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(colorFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // This depth buffer serves when the scene is drawn straight into the resolve target, without
    // multisampling.
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Asking for more samples than the driver offers is a GL error, so the count is capped: a
    // capture with 8 on a driver with 4 gets 4.
    const GLsizei samples = std::min(GLsizei(c.samples), GLsizei(maxSamples));
    // Colour and depth get the same sample count, because a framebuffer that mixes counts is not
    // complete.
    if (samples > 1) {
        glGenRenderbuffers(1, &msaaColor);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, w, h);
        glGenRenderbuffers(1, &msaaDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &msaaFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    }
    // With one sample or none there is nothing to resolve, and frame skips that blit by comparing
    // these two names.
    const GLuint drawFbo = samples > 1 ? msaaFbo : resolveFbo;
    GLuint shadowFbo = 0, shadowDepth = 0;
    if (c.shadows) {
        glGenTextures(1, &shadowDepth);
        glBindTexture(GL_TEXTURE_2D, shadowDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GLsizei(c.shadowSize), GLsizei(c.shadowSize), 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With comparison on, a shadow sampler gets the result of testing its reference depth
        // against the stored one, and linear filtering blends such results instead of raw depths.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowDepth, 0);
        // The framebuffer has depth only. Unless drawing and reading colour are turned off, OpenGL
        // 3.3 treats it as incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    // The scene's uniforms as the game left them, in every variant; the material's own ones are
    // set per group.
    struct MaterialUniforms {
        // Looked up once per program, since locations can differ between variants. One that a
        // variant does not use is -1, and GL ignores a set to -1.
        GLint color, albedo, specular, shininess, tint;
    };
    std::vector<MaterialUniforms> materialUniforms;
    for (GLuint program : meshPrograms) {
        glUseProgram(program);
        for (const Uniform& u : c.uniforms) {
            const GLint at = glGetUniformLocation(program, u.name.c_str());
            // The number of components picks the call: 16 floats are a matrix, 3 a vec3. An
            // integer uniform without a value is set to 0, and a float count outside the listed
            // ones sets nothing.
            if (u.integer) glUniform1i(at, u.i.empty() ? 0 : u.i[0]);
            else if (u.f.size() == 16) glUniformMatrix4fv(at, 1, GL_FALSE, u.f.data());
            else if (u.f.size() == 4) glUniform4fv(at, 1, u.f.data());
            else if (u.f.size() == 3) glUniform3fv(at, 1, u.f.data());
            else if (u.f.size() == 2) glUniform2fv(at, 1, u.f.data());
            else if (u.f.size() == 1) glUniform1f(at, u.f[0]);
        }
        materialUniforms.push_back({glGetUniformLocation(program, "uColor"), glGetUniformLocation(program, "uAlbedo"),
                                    glGetUniformLocation(program, "uSpecular"),
                                    glGetUniformLocation(program, "uShininess"), glGetUniformLocation(program, "uTint")});
    }
    // Uniform values stay with their program, so these need setting only once, while the program
    // is in use.
    glUseProgram(shadowProgram);
    glUniformMatrix4fv(glGetUniformLocation(shadowProgram, "uViewProj"), 1, GL_FALSE, c.lightViewProj);
    glUseProgram(uiProgram);
    glUniform2f(glGetUniformLocation(uiProgram, "uScreen"), float(c.uiWidth), float(c.uiHeight));
    glUniform1i(glGetUniformLocation(uiProgram, "uTexture"), 0);
    glUseProgram(0);

    auto drawShadowMap = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, GLsizei(c.shadowSize), GLsizei(c.shadowSize));
        // glClear obeys the depth mask, so with writing off the old map would stay.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(shadowProgram);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths a little away from the light, by slope and by a constant, so
        // that lit surfaces do not shadow themselves through rounding.
        glPolygonOffset(1.5f, 3.0f);
        const MeshData& m = c.meshes[c.proxyMesh];
        glBindVertexArray(m.vao);
        InstanceAttributes(proxyVbo, 0);
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_INT, nullptr, GLsizei(c.proxyCount));
        glDisable(GL_POLYGON_OFFSET_FILL);
    };
    auto drawGroup = [&](const Group& g) {
        const MeshData& m = c.meshes[g.mesh];
        glBindVertexArray(m.vao);
        // Set again for each draw because groups may share a mesh, and its vertex array still
        // holds the pointers of the last draw.
        InstanceAttributes(instanceVbo, g.firstInstance);
        // Tells GL which winding is the front, so that culling removes the right side for groups
        // wound the other way.
        glFrontFace(g.clockwise ? GL_CW : GL_CCW);
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_INT, nullptr, GLsizei(g.instances));
    };
    // Must run before drawGroup, which draws with whatever program, uniforms and texture are
    // current.
    auto setMaterial = [&](const Group& g) {
        const MaterialUniforms& u = materialUniforms[g.program];
        glUseProgram(meshPrograms[g.program]);
        glUniform4fv(u.color, 1, g.color);
        glUniform3fv(u.albedo, 1, g.albedo);
        glUniform1f(u.specular, g.specular);
        glUniform1f(u.shininess, g.shininess);
        glUniform1f(u.tint, g.tint);
        // frame leaves unit 1 active after binding the shadow map. Without this line the first
        // group's texture would replace the map there.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, c.textures[g.texture].name);
    };
    // Draws one complete frame and presents it. The order matters: opaque groups fill the depth
    // buffer, the transparent ones are tested against it, and the UI goes on top before the
    // samples are resolved. It sets the state it depends on itself, so it can follow drawShadowMap
    // or an earlier frame.
    auto frame = [&] {
        if (c.shadows && c.shadowEveryFrame) drawShadowMap();
        glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
        glViewport(0, 0, w, h);
        glDepthMask(GL_TRUE);
        glClearColor(c.clear[0], c.clear[1], c.clear[2], c.clear[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE1);
        // Without shadows the name is 0, which leaves the unit with no map.
        glBindTexture(GL_TEXTURE_2D, shadowDepth);
        // Stays on for the scene only. It is turned off before the UI, whose colours are then
        // written without the encoding.
        if (c.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        for (const Group& g : c.groups) {
            if (g.transparent) continue;
            setMaterial(g);
            drawGroup(g);
        }
        glEnable(GL_BLEND);
        // Alpha has its own factors so that an opaque target stays opaque: 0.2 over 1 gives 0.2 +
        // 1 * 0.8 = 1, where the colour factors would give 0.04 + 0.8 = 0.84.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent faces are still tested against the opaque depth but write none, so they do
        // not hide one another.
        glDepthMask(GL_FALSE);
        for (const Group& g : c.groups) {
            if (!g.transparent) continue;
            setMaterial(g);
            // Culling the front faces draws the far sides first, and the second draw lays the near
            // sides over them. Blending depends on that order.
            glCullFace(GL_FRONT);
            drawGroup(g);
            glCullFace(GL_BACK);
            drawGroup(g);
        }
        glDisable(GL_FRAMEBUFFER_SRGB);
        // With no depth test the UI runs cover the scene and each other in the order of the list.
        // Blending is still on from the transparent groups.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(uiProgram);
        glBindVertexArray(uiVao);
        glActiveTexture(GL_TEXTURE0);
        for (const UiRun& run : c.uiRuns) {
            glBindTexture(GL_TEXTURE_2D, c.textures[run.texture].name);
            glDrawArrays(GL_TRIANGLES, run.first, run.count);
        }
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        if (drawFbo != resolveFbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            // A multisampled source needs rectangles of equal size here, so the samples are
            // resolved first and the plain image goes to the window in a second blit.
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        SDL_GL_SwapWindow(window);
    };

    // The depth texture keeps its contents between frames, so one drawing lasts for the whole run.
    if (c.shadows && !c.shadowEveryFrame) drawShadowMap();  // the game kept its map: draw it once
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<double> ms;
    bool quit = false;
    while (!quit && std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        // Taken after the events are handled, so their cost is not in the frame time. The swap is
        // inside it.
        const auto t0 = Clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (!ppm.empty()) {
        std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
        // Read from the resolve target and not from the window, whose back buffer is undefined
        // after a swap.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
        // The buffer has no padding between rows. At a width of 541 a row is 1623 bytes, and the
        // default alignment of 4 would write 1624 and run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::FILE* f = std::fopen(ppm.c_str(), "wb");
        if (!f) throw std::runtime_error(ppm + ": cannot be written");
        std::fprintf(f, "P6\n%d %d\n255\n", int(w), int(h));
        // GL hands out the bottom row first while a PPM starts at the top, so the rows are written
        // from last to first.
        for (GLsizei y = h - 1; y >= 0; --y) std::fwrite(rgb.data() + size_t(y) * size_t(w) * 3, 1, size_t(w) * 3, f);
        std::fclose(f);
    }
    // GL keeps an error flag until it is asked, so this one query covers the setup and the frames.
    // It has to come before the context is deleted.
    const GLenum glError = glGetError();
    // The first frames compile the driver's shader variants; the figures are of the steady ones.
    const size_t drop = std::min(ms.size(), size_t(10));
    std::vector<double> steady(ms.begin() + long(drop), ms.end());
    std::printf("{\"frames\":%zu,\"frame_ms_median\":%.2f,\"frame_ms_p99\":%.2f,\"frame_ms_max\":%.2f,\"gl_error\":%u,\"shadow_every_frame\":%s}\n",
                steady.size(), Quantile(steady, 0.5), Quantile(steady, 0.99), steady.empty() ? 0.0 : *std::max_element(steady.begin(), steady.end()),
                unsigned(glError), c.shadowEveryFrame ? "true" : "false");
    // Torn down in the reverse order of creation, the context before its window.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return glError == GL_NO_ERROR ? 0 : 1;
}

}  // namespace

// Exit code 0 means the run ended without a GL error, 1 that one was found, and 2 that the
// arguments were wrong or the run threw.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: trayful_minimal_gl CAPTURE [SECONDS [PPM]]\n");
        return 2;
    }
    double seconds = 15;
    if (argc >= 3) {
        char* end = nullptr;
        seconds = std::strtod(argv[2], &end);
        // Refuses text without a number, text after the number such as "5s", and values not above
        // zero. Written as !(seconds > 0), the test also refuses NaN, which seconds <= 0 would let
        // through.
        if (end == argv[2] || *end != '\0' || !(seconds > 0)) {
            std::fprintf(stderr, "SECONDS: '%s' is not a positive number\n", argv[2]);
            return 2;
        }
    }
    try {
        // An empty name means that no image is written.
        return Run(argv[1], seconds, argc == 4 ? argv[3] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
