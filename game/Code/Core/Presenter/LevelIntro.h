#pragma once
// The screens at a level's start: a card naming the objectives with their icons ("Collect 9
// Apples and 9 Pears") for a moment, and on the first level a pointing hand over an item to tap,
// until the player's first pick.
#include "engine/core/Component.h"
#include "engine/ui/IGuiDrawer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Camera;
class GameObject;
class Image;
class Text;
class Texture;
}  // namespace engine

namespace trayful {

class GameplayController;

class LevelIntro : public engine::Component, public engine::IGuiDrawer {
    ENGINE_COMPONENT(LevelIntro)
public:
    engine::Ref<GameplayController> controller;
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::GameObject> card;               ///< shown for cardSeconds once the level is built
    engine::Ref<engine::Text> cardText;
    std::vector<engine::Ref<engine::Image>> cardIcons;  ///< filled left to right, the rest hidden
    float cardSeconds = 1.5f;
    int handLevel = 0;                                  ///< the level whose first tap is shown
    float handSize = 150;                               ///< pixels

    /// "Collect 9 Apples and 9 Pears": each objective's quantity and plural kind name, joined
    /// with commas and a final "and". Empty without objectives.
    static std::string CardText(const std::vector<std::pair<std::string, int>>& objectives);
    /// "Apple" -> "Apples", "Cherry" -> "Cherries", "Leaf" -> "Leaves"; one stays singular.
    static std::string Plural(const std::string& kind, int count);

    /// True while the pointing hand shows.
    bool handShown() const { return m_handShown; }

    void Update() override;
    void OnGUI() override;

private:
    void ShowCard();
    bool m_cardDone = false;
    double m_cardHideAt = -1;
    bool m_handDone = false;
    bool m_handShown = false;
    engine::Ref<engine::GameObject> m_handTarget;
    std::shared_ptr<engine::Texture> m_handTexture;
};

}  // namespace trayful
