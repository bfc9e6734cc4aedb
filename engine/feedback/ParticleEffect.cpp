/*
 * Simulates and draws short-lived quads in screen pixels. Play picks a point and hands it to
 * PlayAt, which resets the emission clock and emits the burst. Update then moves and expires the
 * particles and adds the continuous emission, while OnGUI only reads the result.
 */
#include "engine/feedback/ParticleEffect.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Gui.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

float ParticleEffect::unitScale() const {
    Canvas* c = gameObject().GetComponentInParent<Canvas>();
    return c ? c->scaleFactor() : 1.f;
}

void ParticleEffect::Play() {
    if (gameObject().GetComponent<RectTransform>()) {
        Rect r = RectTransform::FrameOf(gameObject()).ScreenRect();
        PlayAt({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    } else {
        PlayAt(screenPosition);
    }
}

void ParticleEffect::PlayAt(Vec2 point) {
    // Seeding waits for the first play, so a seed assigned after construction counts. Later plays
    // continue the same random sequence.
    if (!m_seeded) {
        m_rng = Random::Pcg32(seed, Random::kSharedStream ^ 0x9E3779B97F4A7C15ULL);
        m_seeded = true;
    }
    // Particles from an earlier play stay alive and count towards maxParticles.
    m_origin = point;
    m_elapsed = 0;
    m_emitDebt = 0;
    m_emitting = emissionRate > 0 && (loop || duration > 0);
    Emit(emissionCount);
}

void ParticleEffect::Stop(bool clear) {
    m_emitting = false;
    if (clear) m_particles.clear();
}

float ParticleEffect::Spread(float centre, float fraction) {
    // With UnitFloat between 0 and 1, a centre of 700 and a fraction of 0.5 give 350 to 1050.
    return centre * (1 + fraction * (m_rng.UnitFloat() * 2 - 1));
}

void ParticleEffect::Emit(int count) {
    const float scale = unitScale();
    const float pi = 3.14159265f;
    // Particles beyond the cap are dropped, not postponed.
    for (int i = 0; i < count && static_cast<int>(m_particles.size()) < maxParticles; ++i) {
        Particle p;
        p.position = m_origin;
        float angle = (directionDegrees + (m_rng.UnitFloat() - 0.5f) * spreadDegrees) * pi / 180;
        float speed = Spread(startSpeed, speedVariation) * scale;
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        // The floor keeps lifetime above zero, because OnGUI divides by it.
        p.lifetime = std::max(0.01f, Spread(lifetime, lifetimeVariation));
        p.rotation = m_rng.UnitFloat() * 360;
        p.spin = (m_rng.UnitFloat() * 2 - 1) * maxSpin;
        m_particles.push_back(p);
    }
}

void ParticleEffect::Update() {
    const Time& time = engine().time();
    float dt = static_cast<float>(unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
    if (dt <= 0) return;
    const float g = gravity * unitScale();
    for (Particle& p : m_particles) {
        p.age += dt;
        p.velocity.y += g * dt;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
    }
    // Expired particles go before new ones are emitted, which frees room under the cap.
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (m_emitting) {
        m_elapsed += dt;
        m_emitDebt += emissionRate * dt;
        int due = static_cast<int>(m_emitDebt);
        // The fraction is carried over: a rate of 24 with dt 0.0625 owes 1.5, so one particle is
        // emitted now and two in the next frame.
        m_emitDebt -= static_cast<float>(due);
        Emit(due);
        if (!loop && m_elapsed >= duration) m_emitting = false;
    }
}

void ParticleEffect::OnGUI() {
    const float scale = unitScale();
    for (const Particle& p : m_particles) {
        float t = std::clamp(p.age / p.lifetime, 0.f, 1.f);
        float size = (startSize + (endSize - startSize) * t) * scale;
        Vec4 colour = startColor + (endColor - startColor) * t;
        Rect r{p.position.x - size * 0.5f, p.position.y - size * 0.5f, size, size};
        Gui::DrawTexture(r, texture, p.rotation, p.position, colour);
    }
}

}  // namespace engine
