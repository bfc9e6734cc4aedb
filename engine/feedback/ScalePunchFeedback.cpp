/*
 * Runs a grow and a shrink tween in sequence and keeps the rest scale, so an early stop can put it
 * back.
 */
#include "engine/feedback/ScalePunchFeedback.h"

#include "engine/app/Engine.h"

namespace engine {

void ScalePunchFeedback::OnPlay(const FeedbackPlayback& playback, GameObject& t) {
    if (Running()) OnStop();  // restart from rest, not from mid-punch
    m_rest = t.transform.localScale;
    m_punched = &t;
    TweenManager& tweens = playback.engine->tweens();
    float half = duration * 0.5f;
    TweenSequence seq = tweens.Sequence();
    // A rest scale of 2 with amount 0.2 peaks at 2.4, as the growth is relative.
    seq.Append(tweens.LocalScale(t, m_rest * (1 + amount), half).SetEase(easeUp));
    seq.Append(tweens.LocalScale(t, m_rest, half).SetEase(easeDown));
    seq.SetUnscaled(playback.unscaled);
    m_tween = seq.handle();
}

void ScalePunchFeedback::OnStop() {
    // Without an active tween the scale is left as it is.
    if (!m_tween.IsActive()) return;
    m_tween.Kill();
    if (GameObject* g = m_punched.Get()) g->transform.localScale = m_rest;
}

}  // namespace engine
