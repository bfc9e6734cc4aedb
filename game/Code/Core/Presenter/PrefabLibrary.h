#pragma once
// The scene's item templates and icons, by name. Templates are inactive objects of the scene;
// icons are textures keyed by the kind's icon key.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <functional>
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
    PrefabLibrary();
    PrefabLibrary(const PrefabLibrary& other);
    PrefabLibrary& operator=(const PrefabLibrary&) = delete;
    ~PrefabLibrary() override;

    void AddTemplate(engine::GameObject& tpl) { m_templates[tpl.name] = &tpl; }
    void AddIcon(const std::string& key, std::shared_ptr<engine::Texture> texture) { m_icons[key] = std::move(texture); }
    /// An icon made on its first FindIcon (a level shows the icons of its objectives only, and
    /// drawing every kind's icon at each scene load is the load's costliest part in a window).
    void AddIcon(const std::string& key, std::function<std::shared_ptr<engine::Texture>()> make) {
        m_icons.erase(key);
        m_iconMakers[key] = std::move(make);
    }
    /// The template named `name` in the current engine's libraries (the first made that has it),
    /// or nullptr. Spawning a level asks once per item: the libraries are listed as they are made,
    /// not searched for in the scenes.
    static engine::GameObject* FindTemplate(const std::string& name);
    /// The icon texture with that key in the current engine's libraries, or null.
    static std::shared_ptr<engine::Texture> FindIcon(const std::string& key);
    const std::map<std::string, engine::Ref<engine::GameObject>>& templates() const { return m_templates; }

private:
    std::map<std::string, engine::Ref<engine::GameObject>> m_templates;
    std::map<std::string, std::shared_ptr<engine::Texture>> m_icons;
    std::map<std::string, std::function<std::shared_ptr<engine::Texture>()>> m_iconMakers;
};

}  // namespace trayful
