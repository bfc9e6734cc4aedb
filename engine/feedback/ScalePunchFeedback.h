#pragma once
// Scales the target up by an amount and back to its rest scale.
#include "engine/feedback/Feedback.h"
#include "engine/tween/Easing.h"

namespace engine {

/// Half the duration growing to rest * (1 + amount), half shrinking back; ends exactly at rest.
class ScalePunchFeedback : public Feedback {
    ENGINE_FEEDBACK(ScalePunchFeedback)
public:
    float amount = 0.2f;
    Ease easeUp = Ease::OutQuad;
    Ease easeDown = Ease::InQuad;

protected:
    void OnPlay(const FeedbackPlayback& playback, GameObject& target) override;
    void OnStop() override;

private:
    Ref<GameObject> m_punched;
    Vec3 m_rest{1, 1, 1};
};

}  // namespace engine
