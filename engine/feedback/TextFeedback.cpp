/*
 * Writes newText once into a Text on the target or, failing that, below it, without saving the
 * text it replaces.
 */
#include "engine/feedback/TextFeedback.h"

#include "engine/log/Log.h"
#include "engine/ui/Text.h"

namespace engine {

void TextFeedback::OnPlay(const FeedbackPlayback&, GameObject& t) {
    Text* text = t.GetComponent<Text>();
    if (!text) text = t.GetComponentInChildren<Text>(true);
    if (!text) {
        Log::Warning("TextFeedback: '" + t.name + "' has no Text to write to");
        return;
    }
    text->text = newText;
}

}  // namespace engine
