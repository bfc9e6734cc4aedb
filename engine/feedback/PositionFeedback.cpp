/*
 * Moves the target out and back with a two-step tween, keeping the rest position for an early
 * stop.
 */
#include "engine/feedback/PositionFeedback.h"

#include "engine/app/Engine.h"

namespace engine {

void PositionFeedback::OnPlay(const FeedbackPlayback& playback, GameObject& t) {
    // Without this, a replay in mid-move would take the displaced position as rest.
    if (Running()) OnStop();
    m_rest = t.transform.localPosition;
    m_moved = &t;
    TweenManager& tweens = playback.engine->tweens();
    float half = duration * 0.5f;
    TweenSequence seq = tweens.Sequence();
    seq.Append(tweens.MoveLocal(t, m_rest + offset, half).SetEase(easeOut));
    seq.Append(tweens.MoveLocal(t, m_rest, half).SetEase(easeBack));
    seq.SetUnscaled(playback.unscaled);
    m_tween = seq.handle();
}

void PositionFeedback::OnStop() {
    // Once the tween has ended, a position set since then is left alone.
    if (!m_tween.IsActive()) return;
    m_tween.Kill();
    if (GameObject* g = m_moved.Get()) g->transform.localPosition = m_rest;
}

}  // namespace engine
