#pragma once
// Catalogue bases: data assets fetched from the game's resources by class name and cached.
//
//   BcScriptableObject<T>  generic catalogue of records T (derived from BaseData): the authored
//                          list `Items`, an index by key text built on first lookup, and a
//                          class-wide cache per T.
//   BcScriptableObject<>   the non-generic data asset base with its own class-wide cache. It also
//                          holds the resource database that every Get loads from.
//
// The two are unrelated classes (neither derives from the other) and their caches never share
// entries. The resource database is installed once per engine by whoever owns it (the app at
// start-up, each test in its fixture): BcScriptableObject<>::SetResources(&resources), and
// SetResources(nullptr) before the database goes away. Installing empties every cache, because
// cached catalogues belong to the database that loaded them. Get always caches: the game build
// has no authoring tools that would load catalogues outside a running game.
//
// Main thread only; nothing here locks.
#include "Core/Data/BaseData.h"
#include "Core/Data/CatalogueError.h"
#include "engine/log/Log.h"
#include "engine/resources/AssetRef.h"
#include "engine/resources/Resources.h"

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trayful {

/// A catalogue class names the resource it is loaded from, its own class name:
///   static constexpr const char* kClassName = "LevelList";
template <class C>
concept NamedCatalogue = requires {
    { C::kClassName } -> std::convertible_to<std::string_view>;
};

template <class... T>
class BcScriptableObject;

template <>
class BcScriptableObject<> : public engine::Asset {
public:
    ~BcScriptableObject() override = 0;

    /// Installs the database every catalogue Get loads from (not owned; nullptr uninstalls) and
    /// empties all catalogue caches.
    static void SetResources(engine::Resources* resources);
    /// The installed database, or nullptr.
    static engine::Resources* GetResources();

    /// Assets loaded by this class's Get, in load order. Non-owning.
    static inline std::vector<BcScriptableObject<>*> Scriptables;

    /// The asset of exact type C from the cache, else loaded from "Resources/<C::kClassName>" and
    /// cached. nullptr (nothing cached) when it does not load or no database is installed; each
    /// failure is one error line.
    template <class C>
    static C* Get();

    /// Called by every generic catalogue class before it first fills its cache, so that
    /// SetResources can empty it. Registering one function twice is harmless.
    static void AddCacheReset(void (*reset)());

    /// Loads C from the installed database, or logs why not; nullptr on failure.
    template <class C>
    static C* LoadFromResources();
};

template <class C>
C* BcScriptableObject<>::LoadFromResources() {
    static_assert(NamedCatalogue<C>, "a catalogue class declares static constexpr const char* kClassName");
    const std::string_view name = C::kClassName;
    engine::Resources* resources = GetResources();
    if (!resources) {
        engine::Log::Error("catalogue '" + std::string(name) +
                           "': no resource database installed (call BcScriptableObject<>::SetResources first)");
        return nullptr;
    }
    return resources->template Load<C>(name);
}

template <class C>
C* BcScriptableObject<>::Get() {
    static_assert(std::is_base_of_v<BcScriptableObject<>, C>, "Get<C> of BcScriptableObject<> needs C derived from it");
    for (BcScriptableObject<>* cached : Scriptables)
        if (typeid(*cached) == typeid(C)) return static_cast<C*>(cached);
    C* loaded = LoadFromResources<C>();
    if (loaded) Scriptables.push_back(loaded);
    return loaded;
}

/// Generic catalogue of records T. The records are separate assets referenced by path; the
/// resource database owns them and the catalogue. The index holds non-owning pointers.
template <class T>
class BcScriptableObject<T> : public engine::Asset {
    static_assert(std::is_base_of_v<BaseData, T>, "catalogue records derive from BaseData");

public:
    using Record = T;
    using IndexMap = std::unordered_map<std::string, T*>;

    ~BcScriptableObject() override = 0;

    std::vector<engine::AssetRef<T>> Items;  ///< the authored records, in authoring order
    std::optional<IndexMap> ItemsDictionary;  ///< the index; absent until the first lookup builds it

    /// Catalogues of T loaded by Get, in load order. Non-owning.
    static inline std::vector<BcScriptableObject<T>*> Scriptables;

    /// Picker choices: (dataName, record) per record of Items, in order; entries that do not
    /// resolve are left out.
    std::vector<std::pair<std::string, T*>> GetEnumerable() const;

    /// The catalogue asset of exact type C: the first cached one, else loaded from
    /// "Resources/<C::kClassName>" and cached. nullptr (nothing cached) when it does not load or
    /// no database is installed; each failure is one error line.
    template <class C>
    static C* Get();

    template <class V>
    void Fields(V& v) {
        v("Items", Items);
    }

protected:
    /// Builds the index by dataName, in Items order. Throws CatalogueError at an entry that is
    /// empty or does not load, or that repeats a dataName; the index keeps the records before it.
    virtual void Init();

    /// The record under `id`, building the index first when it is absent; nullptr when not found.
    /// Propagates Init's CatalogueError.
    T* LoadItemById(const std::string& id);

    /// Where this catalogue is, for messages: its asset path, else its name.
    std::string Where() const { return "catalogue '" + (path.empty() ? name : path) + "'"; }

    /// The record of Items[i]; throws CatalogueError when the entry is empty or does not load.
    T* RecordAt(size_t i) const;

private:
    static void ResetCache() { Scriptables.clear(); }
};

template <class T>
BcScriptableObject<T>::~BcScriptableObject() = default;

template <class T>
T* BcScriptableObject<T>::RecordAt(size_t i) const {
    const engine::AssetRef<T>& entry = Items[i];
    if (entry.IsEmpty()) throw CatalogueError(Where() + ": Items[" + std::to_string(i) + "] is empty");
    T* record = entry.Get();
    if (!record)
        throw CatalogueError(Where() + ": Items[" + std::to_string(i) + "] '" + entry.Path() + "' cannot be loaded");
    return record;
}

template <class T>
void BcScriptableObject<T>::Init() {
    ItemsDictionary.emplace();
    IndexMap& index = *ItemsDictionary;
    for (size_t i = 0; i < Items.size(); ++i) {
        T* record = RecordAt(i);
        auto [slot, added] = index.emplace(record->dataName, record);
        if (!added)
            throw CatalogueError(Where() + ": Items[" + std::to_string(i) + "] '" + Items[i].Path() +
                                 "' repeats dataName '" + record->dataName + "' of '" + slot->second->path + "'");
    }
}

template <class T>
T* BcScriptableObject<T>::LoadItemById(const std::string& id) {
    if (!ItemsDictionary) Init();
    if (!ItemsDictionary) return nullptr;
    auto found = ItemsDictionary->find(id);
    return found == ItemsDictionary->end() ? nullptr : found->second;
}

template <class T>
std::vector<std::pair<std::string, T*>> BcScriptableObject<T>::GetEnumerable() const {
    std::vector<std::pair<std::string, T*>> choices;
    choices.reserve(Items.size());
    for (const engine::AssetRef<T>& entry : Items)
        if (T* record = entry.Get()) choices.emplace_back(record->dataName, record);
    return choices;
}

template <class T>
template <class C>
C* BcScriptableObject<T>::Get() {
    static_assert(std::is_base_of_v<BcScriptableObject<T>, C>, "Get<C> needs C derived from BcScriptableObject<T>");
    for (BcScriptableObject<T>* cached : Scriptables)
        if (typeid(*cached) == typeid(C)) return static_cast<C*>(cached);
    C* loaded = BcScriptableObject<>::LoadFromResources<C>();
    if (!loaded) return nullptr;
    BcScriptableObject<>::AddCacheReset(&ResetCache);
    Scriptables.push_back(loaded);
    return loaded;
}

}  // namespace trayful
