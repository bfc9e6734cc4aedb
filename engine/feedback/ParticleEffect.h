#pragma once
// Screen-space particles drawn as small quads over the UI.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/platform/Random.h"
#include "engine/ui/IGuiDrawer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Texture;

/// Particles live in screen pixels (origin bottom-left) and are drawn through Gui in the UI's
/// immediate-mode pass, so they lie over the canvases. Sizes, speeds and gravity are reference
/// units, scaled by the canvas scale when the effect sits under a canvas. Play emits a burst of
/// emissionCount particles, then emissionRate per second while emitting (for duration seconds, or
/// until Stop when loop is set). Simulated in Update with the scaled (or unscaled) frame time.
class ParticleEffect : public Component, public IGuiDrawer {
    ENGINE_COMPONENT(ParticleEffect)
public:
    struct Particle {
        Vec2 position;   ///< pixels
        Vec2 velocity;   ///< pixels per second
        float age = 0;
        float lifetime = 1;
        float rotation = 0;  ///< degrees
        float spin = 0;      ///< degrees per second
    };

    int emissionCount = 24;        ///< particles per burst
    float emissionRate = 0;        ///< particles per second after the burst
    float duration = 0;            ///< seconds of continuous emission (with emissionRate)
    bool loop = false;             ///< emit until Stop
    float lifetime = 0.6f;         ///< seconds
    float lifetimeVariation = 0.3f;///< fraction of lifetime, either way
    float startSpeed = 700;        ///< units per second
    float speedVariation = 0.5f;   ///< fraction of startSpeed, either way
    float directionDegrees = 90;   ///< centre of the emission cone (0: right, 90: up)
    float spreadDegrees = 360;     ///< width of the cone
    float gravity = -1400;         ///< units per second squared along y
    float startSize = 28, endSize = 6;  ///< units
    float maxSpin = 360;           ///< degrees per second, either way
    Vec4 startColor{1, 0.9f, 0.4f, 1};
    Vec4 endColor{1, 0.5f, 0.2f, 0};
    std::shared_ptr<Texture> texture;  ///< null: plain squares
    int maxParticles = 512;
    bool unscaledTime = false;
    /// Where Play emits when the object has no RectTransform (pixels).
    Vec2 screenPosition{0, 0};
    uint64_t seed = 1;             ///< the same seed gives the same particles

    /// Emits at the centre of the element (or at screenPosition).
    void Play();
    /// Emits at a screen point (pixels, origin bottom-left).
    void PlayAt(Vec2 screenPoint);
    /// Stops emitting; with clear, the live particles vanish too.
    void Stop(bool clear = true);
    /// Emitting, or particles still alive.
    bool IsPlaying() const { return m_emitting || !m_particles.empty(); }
    const std::vector<Particle>& particles() const { return m_particles; }
    /// Pixels per unit: the canvas scale when under a canvas, else 1.
    float unitScale() const;

    void Update() override;
    void OnGUI() override;

    template <class V>
    void Fields(V& v) {
        v("emissionCount", emissionCount);
        v("emissionRate", emissionRate);
        v("duration", duration);
        v("loop", loop);
        v("lifetime", lifetime);
        v("startSpeed", startSpeed);
        v("gravity", gravity);
        v("startSize", startSize);
        v("endSize", endSize);
        v("startColor", startColor);
        v("endColor", endColor);
    }

private:
    void Emit(int count);
    float Spread(float centre, float fraction);

    std::vector<Particle> m_particles;
    Random::Pcg32 m_rng{1, 1};
    bool m_seeded = false;
    bool m_emitting = false;
    Vec2 m_origin{0, 0};
    float m_elapsed = 0;
    float m_emitDebt = 0;
};

}  // namespace engine
