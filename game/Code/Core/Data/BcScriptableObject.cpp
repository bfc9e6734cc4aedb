/*
 * Keeps the one installed resource database and the reset functions that let a change of database
 * reach the separate cache of each record type.
 */
#include "Core/Data/BcScriptableObject.h"

#include <algorithm>

namespace trayful {

namespace {

engine::Resources* g_resources = nullptr;

std::vector<void (*)()>& CacheResets() {
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

BcScriptableObject<>::~BcScriptableObject() = default;

void BcScriptableObject<>::SetResources(engine::Resources* resources) {
    g_resources = resources;
    Scriptables.clear();
    for (void (*reset)() : CacheResets()) reset();
}

engine::Resources* BcScriptableObject<>::GetResources() {
    return g_resources;
}

void BcScriptableObject<>::AddCacheReset(void (*reset)()) {
    std::vector<void (*)()>& resets = CacheResets();
    // Two catalogue classes over the same record type share one cache and so hand in the same
    // pointer.
    if (std::find(resets.begin(), resets.end(), reset) == resets.end()) resets.push_back(reset);
}

}  // namespace trayful
