/*
 * Handles the timing shared by the feedbacks: Play starts at once or schedules a delayed call, and
 * Start picks the target and hands over to the subclass's OnPlay.
 */
#include "engine/feedback/Feedback.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"

namespace engine {

void Feedback::Play(const FeedbackPlayback& playback) {
    if (!playback.engine) {
        Log::Error("Feedback " + std::string(TypeName()) + ": played without an engine");
        return;
    }
    // With a delay, a second Play replaces the pending start, so the wait counts from the latest
    // call.
    m_delay.Kill();
    if (initialDelay <= 0) {
        Start(playback);
        return;
    }
    // The owner check keeps a pending start from outliving the player.
    m_delay = playback.engine->tweens().DelayedCall(
            initialDelay,
            [this, playback] {
                if (playback.owner.Get()) Start(playback);
            },
            playback.unscaled);
}

void Feedback::Start(const FeedbackPlayback& playback) {
    GameObject* t = target.Get();
    // A destroyed target reads empty like an unset one, so both fall back to the owner.
    if (!t) t = playback.owner.Get();
    if (!t) {
        Log::Warning("Feedback " + std::string(TypeName()) + (label.empty() ? "" : " '" + label + "'") +
                     ": its target is gone; nothing played");
        return;
    }
    OnPlay(playback, *t);
}

void Feedback::Stop() {
    m_delay.Kill();
    // Called even when nothing runs, so overrides must cope with that.
    OnStop();
}

bool Feedback::IsPlaying() const { return m_delay.IsActive() || Running(); }

void Feedback::RemapReferences(const CloneMap& map) { RemapRef(target, map); }

}  // namespace engine
