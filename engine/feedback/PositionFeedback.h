#pragma once
// Moves the target by an offset and back to where it rested.
#include "engine/feedback/Feedback.h"
#include "engine/tween/Easing.h"

namespace engine {

/// The offset is in the target's local space (reference units for UI elements, which the
/// transform's localPosition displaces). Half the duration out, half back.
class PositionFeedback : public Feedback {
    ENGINE_FEEDBACK(PositionFeedback)
public:
    Vec3 offset{0, 20, 0};
    Ease easeOut = Ease::OutQuad;
    Ease easeBack = Ease::InQuad;

protected:
    void OnPlay(const FeedbackPlayback& playback, GameObject& target) override;
    void OnStop() override;

private:
    Ref<GameObject> m_moved;
    Vec3 m_rest{0, 0, 0};
};

}  // namespace engine
