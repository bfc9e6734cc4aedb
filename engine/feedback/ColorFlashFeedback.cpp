/*
 * Fades a Graphic's colour to flashColor and back with a single tween. The tween callback holds
 * its own colour copies and a weak Ref, so it does nothing once the Graphic is gone.
 */
#include "engine/feedback/ColorFlashFeedback.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"
#include "engine/ui/Graphic.h"

namespace engine {

void ColorFlashFeedback::OnPlay(const FeedbackPlayback& playback, GameObject& t) {
    // Restores the rest colour first; otherwise a replay mid-flash would record a half-blended
    // colour as rest.
    if (Running()) OnStop();
    Graphic* g = t.GetComponent<Graphic>();
    if (!g) {
        Log::Warning("ColorFlashFeedback: '" + t.name + "' has no Image or Text to flash");
        return;
    }
    m_graphic = g;
    m_rest = g->color;
    Vec4 rest = m_rest, flash = flashColor;
    Ref<Graphic> graphic = g;
    m_tween = playback.engine->tweens()
                      .Value(0, 1, duration,
                             [graphic, rest, flash](float k) {
                                 Graphic* gr = graphic.Get();
                                 if (!gr) return;
                                 // Triangle weight: k 0.25 gives 0.5, 0.5 gives 1, 0.75 gives 0.5
                                 // and 1 gives 0.
                                 float w = k < 0.5f ? k * 2 : (1 - k) * 2;
                                 gr->color = rest + (flash - rest) * w;
                             },
                             g->Handle())
                      .SetEase(Ease::Linear)
                      .SetUnscaled(playback.unscaled);
}

void ColorFlashFeedback::OnStop() {
    if (!m_tween.IsActive()) return;
    m_tween.Kill();
    if (Graphic* g = m_graphic.Get()) g->color = m_rest;
}

}  // namespace engine
