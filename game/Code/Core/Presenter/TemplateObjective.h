#pragma once
// An objective widget: the goal kind's icon and its remaining quantity.
#include "engine/core/Component.h"
#include "engine/feedback/FeedbackPlayer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <string>

namespace trayful {

class TemplateObjective : public engine::Component {
    ENGINE_COMPONENT(TemplateObjective)
public:
    std::string dataName;                           ///< the goal kind's dataName
    engine::Ref<engine::Text> quantityText;         ///< shows the remaining quantity
    engine::Ref<engine::Image> icon;                ///< shows the kind's icon
    engine::Ref<engine::FeedbackPlayer> mmfPlayer;  ///< played when the quantity changes

    template <class V>
    void Fields(V& v) {
        v("dataName", dataName);
        v("quantityText", quantityText);
        v("icon", icon);
        v("mmfPlayer", mmfPlayer);
    }
};

}  // namespace trayful
