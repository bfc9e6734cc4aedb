#include "Core/Presenter/PrefabLibrary.h"

#include "engine/app/Engine.h"

namespace trayful {

engine::GameObject* PrefabLibrary::FindTemplate(const std::string& name) {
    auto* e = engine::Engine::TryCurrent();
    if (!e) return nullptr;
    for (PrefabLibrary* lib : e->FindObjectsOfType<PrefabLibrary>(true)) {
        auto it = lib->m_templates.find(name);
        if (it != lib->m_templates.end())
            if (engine::GameObject* g = it->second.Get()) return g;
    }
    return nullptr;
}

std::shared_ptr<engine::Texture> PrefabLibrary::FindIcon(const std::string& key) {
    auto* e = engine::Engine::TryCurrent();
    if (!e) return nullptr;
    for (PrefabLibrary* lib : e->FindObjectsOfType<PrefabLibrary>(true)) {
        auto it = lib->m_icons.find(key);
        if (it != lib->m_icons.end()) return it->second;
    }
    return nullptr;
}

}  // namespace trayful
