#include "Core/Presenter/PrefabLibrary.h"

#include "engine/app/Engine.h"

#include <algorithm>
#include <vector>

namespace trayful {

namespace {
// Every library of the process, in the order they were made. A library leaves in its destructor,
// so the list never holds a dead one; the lookups take those of the current engine only.
std::vector<PrefabLibrary*>& Listed() {
    static std::vector<PrefabLibrary*> list;
    return list;
}

template <class F>
auto FirstOf(F&& find) -> decltype(find(std::declval<PrefabLibrary&>())) {
    auto* e = engine::Engine::TryCurrent();
    if (!e) return nullptr;
    for (PrefabLibrary* lib : Listed())
        if (&lib->engine() == e)
            if (auto found = find(*lib)) return found;
    return nullptr;
}
}  // namespace

PrefabLibrary::PrefabLibrary() { Listed().push_back(this); }

PrefabLibrary::PrefabLibrary(const PrefabLibrary& other)
    : Component(other), m_templates(other.m_templates), m_icons(other.m_icons) {
    Listed().push_back(this);
}

PrefabLibrary::~PrefabLibrary() { std::erase(Listed(), this); }

engine::GameObject* PrefabLibrary::FindTemplate(const std::string& name) {
    return FirstOf([&](PrefabLibrary& lib) -> engine::GameObject* {
        auto it = lib.m_templates.find(name);
        return it != lib.m_templates.end() ? it->second.Get() : nullptr;
    });
}

std::shared_ptr<engine::Texture> PrefabLibrary::FindIcon(const std::string& key) {
    return FirstOf([&](PrefabLibrary& lib) -> std::shared_ptr<engine::Texture> {
        auto it = lib.m_icons.find(key);
        if (it != lib.m_icons.end()) return it->second;
        auto maker = lib.m_iconMakers.find(key);
        if (maker == lib.m_iconMakers.end()) return nullptr;
        auto make = std::move(maker->second);
        lib.m_iconMakers.erase(maker);
        return lib.m_icons[key] = make ? make() : nullptr;
    });
}

}  // namespace trayful
