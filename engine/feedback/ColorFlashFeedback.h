#pragma once
// Flashes the colour of an Image or Text to another colour and back.
#include "engine/feedback/Feedback.h"

namespace engine {

class Graphic;

/// Blends the target's Graphic colour to flashColor over the first half of the duration and
/// back to its rest colour over the second half.
class ColorFlashFeedback : public Feedback {
    ENGINE_FEEDBACK(ColorFlashFeedback)
public:
    Vec4 flashColor{1, 1, 1, 1};

protected:
    void OnPlay(const FeedbackPlayback& playback, GameObject& target) override;
    void OnStop() override;

private:
    Ref<Graphic> m_graphic;
    Vec4 m_rest{1, 1, 1, 1};
};

}  // namespace engine
