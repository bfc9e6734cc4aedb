/*
 * Keeps canvas and popup builders in two separate tables shared by the whole program, so a canvas
 * and a popup may have the same name. Lookups return a pointer into the table, not a copy.
 */
#include "packages/user-consent-module/Runtime/Scripts/UserConsentTemplates.h"

#include <map>

namespace TModules::UserConsent {

namespace {

struct Registry {
    // The transparent std::less<> lets find take a string_view without building a string.
    std::map<std::string, UserConsentTemplates::CanvasBuilder, std::less<>> canvases;
    std::map<std::string, UserConsentTemplates::PopupBuilder, std::less<>> popups;
};

Registry& Shared() {
    static Registry registry;
    return registry;
}

template <class Map>
const typename Map::mapped_type* Find(const Map& map, std::string_view name) {
    auto it = map.find(name);
    // A name registered with an empty function counts as missing, so a non-null result can be
    // called.
    return it == map.end() || !it->second ? nullptr : &it->second;
}

}  // namespace

void UserConsentTemplates::RegisterCanvas(std::string name, CanvasBuilder builder) {
    Shared().canvases[std::move(name)] = std::move(builder);
}

void UserConsentTemplates::RegisterPopup(std::string name, PopupBuilder builder) {
    Shared().popups[std::move(name)] = std::move(builder);
}

const UserConsentTemplates::CanvasBuilder* UserConsentTemplates::FindCanvas(std::string_view name) {
    return Find(Shared().canvases, name);
}

const UserConsentTemplates::PopupBuilder* UserConsentTemplates::FindPopup(std::string_view name) {
    return Find(Shared().popups, name);
}

// Pointers obtained earlier from FindCanvas or FindPopup dangle after this.
void UserConsentTemplates::Clear() {
    Shared().canvases.clear();
    Shared().popups.clear();
}

}  // namespace TModules::UserConsent
