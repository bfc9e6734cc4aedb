#pragma once
// Sets the text of a Text element.
#include "engine/feedback/Feedback.h"

#include <string>

namespace engine {

class Text;

/// Writes newText into the Text on the target (or the first one below it) when it starts.
class TextFeedback : public Feedback {
    ENGINE_FEEDBACK(TextFeedback)
public:
    TextFeedback() { duration = 0; }
    std::string newText;

protected:
    void OnPlay(const FeedbackPlayback& playback, GameObject& target) override;
};

}  // namespace engine
