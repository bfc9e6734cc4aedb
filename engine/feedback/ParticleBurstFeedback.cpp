/*
 * Starts one ParticleEffect and remembers which, so that OnStop and Running act on the effect
 * actually played and not on whatever the effect field holds later.
 */
#include "engine/feedback/ParticleBurstFeedback.h"

#include "engine/feedback/ParticleEffect.h"
#include "engine/log/Log.h"

namespace engine {

void ParticleBurstFeedback::RemapReferences(const CloneMap& map) {
    Feedback::RemapReferences(map);
    RemapRef(effect, map);
}

void ParticleBurstFeedback::OnPlay(const FeedbackPlayback& playback, GameObject& t) {
    // The assigned effect wins over one on the target, and that one over an effect below it.
    ParticleEffect* e = effect.Get();
    if (!e) e = t.GetComponent<ParticleEffect>();
    if (!e) e = t.GetComponentInChildren<ParticleEffect>(true);
    if (!e) {
        Log::Warning("ParticleBurstFeedback: '" + t.name + "' has no ParticleEffect to play");
        return;
    }
    m_playing = e;
    // Only x and y are passed on, since the effect works in flat screen pixels.
    if (playback.position) e->PlayAt({playback.position->x, playback.position->y});
    else e->Play();
}

void ParticleBurstFeedback::OnStop() {
    if (ParticleEffect* e = m_playing.Get()) e->Stop();
}

bool ParticleBurstFeedback::Running() const {
    ParticleEffect* e = m_playing.Get();
    return e && e->IsPlaying();
}

}  // namespace engine
