#pragma once
// The level's allowance of booster uses: how many plays of each booster are left, shown on each
// booster button (greyed at 0), spent by BoosterType before it plays, and explained when a
// booster has none left ("No more fans in this level").
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace trayful {

class BoosterData;
class GameplayController;
class LevelData;

class BoosterCharges : public engine::Component {
    ENGINE_COMPONENT(BoosterCharges)
public:
    static constexpr int kUnlimited = -1;

    engine::Ref<GameplayController> controller;
    engine::Ref<engine::Text> notice;          ///< where a refused tap is explained
    engine::Ref<engine::GameObject> noticeRoot;  ///< shown with the notice (the notice's own object when empty)

    /// A button to keep up to date: its booster's name, the count badge and what greys out.
    struct View {
        std::string booster;
        engine::Ref<engine::Image> face;
        engine::Ref<engine::Image> icon;
        engine::Ref<engine::Text> caption;
        engine::Ref<engine::GameObject> badge;
        engine::Ref<engine::Text> count;
        engine::Vec4 faceColor{1, 1, 1, 1};
        engine::Vec4 captionColor{0, 0, 0, 1};
    };
    void AddView(View view);

    /// Takes the allowance of a level (the controller's current level when it starts). Negative
    /// allowances log one error naming the level and the booster and count as unlimited.
    void Load(const LevelData* level);
    /// Uses left of a booster (by dataName), or kUnlimited.
    int Remaining(const std::string& booster);
    /// Spends one use when the booster may play; false (explained on screen, traced as
    /// "booster_refused") when none is left. An undo with nothing in the tray to take back spends
    /// nothing and still plays (it does nothing).
    bool TrySpend(const BoosterData& booster);
    /// "No more fans in this level".
    static std::string NoMoreText(const std::string& booster);

    void Start() override;

private:
    void Refresh();
    engine::GameObject* NoticeObject() const;
    void Explain(const std::string& text);
    bool m_loaded = false;
    std::map<std::string, int> m_left;
    std::vector<View> m_views;
    int m_noticeSerial = 0;
};

}  // namespace trayful
