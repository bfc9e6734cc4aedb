#pragma once
// Plays a ParticleEffect, at the position handed to Play when one is given.
#include "engine/feedback/Feedback.h"

namespace engine {

class ParticleEffect;

/// With a position (screen pixels; convert a world point with the camera first) the effect
/// emits there; without, at its own place. Runs as long as the effect plays.
class ParticleBurstFeedback : public Feedback {
    ENGINE_FEEDBACK(ParticleBurstFeedback)
public:
    /// Empty: the ParticleEffect on the target (or the first one below it).
    Ref<ParticleEffect> effect;

    void RemapReferences(const CloneMap& map) override;

protected:
    void OnPlay(const FeedbackPlayback& playback, GameObject& target) override;
    void OnStop() override;
    bool Running() const override;

private:
    Ref<ParticleEffect> m_playing;
};

}  // namespace engine
