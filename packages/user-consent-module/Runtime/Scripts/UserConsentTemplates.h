#pragma once
// The templates the consent settings name, as builders: one for the canvas a popup is placed in,
// one per popup. The game registers them (the popups and their texts are its content); building a
// template is how the module makes its copy of it.
//
// Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace TModules::UserConsent {

class AUserConsentPopup;

class UserConsentTemplates {
public:
    /// Makes a new root object with a canvas in `scene` and returns it; nullptr on failure.
    using CanvasBuilder = std::function<engine::GameObject*(engine::Scene& scene)>;
    /// Makes the popup's root object as a child of `canvas`, laid out relative to it, and returns
    /// the popup component on it; nullptr on failure.
    using PopupBuilder = std::function<AUserConsentPopup*(engine::GameObject& canvas)>;

    /// Registers (or replaces) the builder for a name.
    static void RegisterCanvas(std::string name, CanvasBuilder builder);
    static void RegisterPopup(std::string name, PopupBuilder builder);
    /// The builder registered under the name, or nullptr.
    static const CanvasBuilder* FindCanvas(std::string_view name);
    static const PopupBuilder* FindPopup(std::string_view name);
    /// Forgets every builder.
    static void Clear();
};

}  // namespace TModules::UserConsent
