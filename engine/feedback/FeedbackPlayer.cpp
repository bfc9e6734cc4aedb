/*
 * Plays a list of feedbacks together: both Play overloads describe the run in a FeedbackPlayback,
 * and PlayWith starts the active entries in list order.
 */
#include "engine/feedback/FeedbackPlayer.h"

#include "engine/core/GameObject.h"

namespace engine {

void FeedbackPlayer::PlayWith(const FeedbackPlayback& playback) {
    for (auto& f : m_list.items)
        if (f->active) f->Play(playback);
}

void FeedbackPlayer::Play() {
    FeedbackPlayback p;
    p.engine = &engine();
    p.owner = &gameObject();
    p.unscaled = unscaledTime;
    PlayWith(p);
}

void FeedbackPlayer::Play(const Vec3& position) {
    FeedbackPlayback p;
    p.engine = &engine();
    p.owner = &gameObject();
    p.unscaled = unscaledTime;
    p.position = position;
    PlayWith(p);
}

void FeedbackPlayer::Stop() {
    // Inactive entries are stopped too, since one may have been switched off after it started.
    for (auto& f : m_list.items) f->Stop();
}

bool FeedbackPlayer::IsPlaying() const {
    for (auto& f : m_list.items)
        if (f->IsPlaying()) return true;
    return false;
}

}  // namespace engine
