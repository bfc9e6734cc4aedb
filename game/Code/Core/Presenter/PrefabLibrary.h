#pragma once
// The scene's item templates and icons, by name. Templates are inactive objects of the scene;
// icons are textures keyed by the kind's icon key.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <map>
#include <memory>
#include <string>

namespace engine {
class Texture;
}

namespace trayful {

class PrefabLibrary : public engine::Component {
    ENGINE_COMPONENT(PrefabLibrary)
public:
    void AddTemplate(engine::GameObject& tpl) { m_templates[tpl.name] = &tpl; }
    void AddIcon(const std::string& key, std::shared_ptr<engine::Texture> texture) { m_icons[key] = std::move(texture); }
    /// The template named `name` in the loaded scenes' library, or nullptr.
    static engine::GameObject* FindTemplate(const std::string& name);
    /// The icon texture with that key, or null.
    static std::shared_ptr<engine::Texture> FindIcon(const std::string& key);
    const std::map<std::string, engine::Ref<engine::GameObject>>& templates() const { return m_templates; }

private:
    std::map<std::string, engine::Ref<engine::GameObject>> m_templates;
    std::map<std::string, std::shared_ptr<engine::Texture>> m_icons;
};

}  // namespace trayful
