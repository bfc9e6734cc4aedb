#pragma once
// The asset database: data assets under a root folder, one JSON file per asset,
//   {"type": "LevelData", "fields": {"timeLeft": 90, "reward": "Data/Items/Apple"}}
// built through factories registered by type name and cached for the database's lifetime.
// An asset's path is its file path relative to the root without ".json" ("Data/Levels/Level 3").
// Main thread only. Every failure is one Log::Error line and a nullptr; failures are not cached,
// so a later load tries the file again. An asset may refuse data it cannot work with
// (Asset::CheckLoaded), which fails the load the same way.
#include "engine/resources/Asset.h"
#include "engine/serial/JsonSerializer.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Resources {
public:
    /// A database over `root` (the game passes its Assets folder). Nothing is read until asked.
    explicit Resources(std::filesystem::path root);
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    const std::filesystem::path& Root() const { return m_root; }

    /// Files whose "type" is typeName are built as T: default-constructed, then its Fields read
    /// from "fields" with the JSON serializer. A name already registered is refused (logged, false).
    template <class T>
    bool Register(std::string_view typeName) {
        static_assert(std::is_base_of_v<Asset, T>, "assets derive from engine::Asset");
        static_assert(std::is_default_constructible_v<T>, "assets are default-constructed before their fields are read");
        return RegisterFactory(typeName, std::type_index(typeid(T)), &Build<T>);
    }

    /// The asset "Resources/<name>" (e.g. Load<LevelList>("LevelList"),
    /// Load<Settings>("Analytics/Settings")), or nullptr.
    template <class T>
    T* Load(std::string_view name) {
        return LoadPath<T>("Resources/" + std::string(name));
    }

    /// The asset at a path relative to the root, or nullptr when it is missing, broken, or not a T.
    /// Loading a path twice returns the same object.
    template <class T>
    T* LoadPath(std::string_view path) {
        static_assert(std::is_base_of_v<Asset, T>, "assets derive from engine::Asset");
        const Entry* entry = LoadEntry(path);
        if (!entry) return nullptr;
        if (T* asset = dynamic_cast<T*>(entry->asset.get())) return asset;
        LogWrongType(path, entry->typeName, TypeNameOf(std::type_index(typeid(T))));
        return nullptr;
    }

    /// The asset at a path, whatever its type, or nullptr.
    Asset* LoadAsset(std::string_view path);

    /// Every asset of type T (or derived from it) under a folder ("" for the whole root), sorted
    /// by path in byte order. Assets of other types are skipped; broken files are logged and
    /// skipped. A missing folder is logged and gives an empty list.
    template <class T>
    std::vector<T*> LoadAll(std::string_view folder) {
        std::vector<T*> out;
        for (const std::string& path : AssetPathsUnder(folder)) {
            const Entry* entry = LoadEntry(path);
            if (!entry) continue;
            if (T* asset = dynamic_cast<T*>(entry->asset.get())) out.push_back(asset);
        }
        return out;
    }

    /// The error line of the last load that failed ("" before any failure), for callers that
    /// report a failed reference further on.
    const std::string& LastError() const { return m_lastError; }

    /// Number of assets loaded and cached so far.
    size_t LoadedCount() const { return m_cache.size(); }

private:
    using Factory = std::unique_ptr<Asset> (*)(const OrderedJson& fields, JsonReader& reader);
    struct Entry {
        std::unique_ptr<Asset> asset;
        std::string typeName;
    };

    template <class T>
    static std::unique_ptr<Asset> Build(const OrderedJson& fields, JsonReader& reader) {
        auto asset = std::make_unique<T>();
        if constexpr (json_detail::HasFieldList<T> || json_detail::HasAdapter<T>) {
            if (!reader.Read(fields, *asset)) return nullptr;
        }
        return asset;
    }

    bool RegisterFactory(std::string_view typeName, std::type_index type, Factory factory);
    const Entry* LoadEntry(std::string_view path);
    const Entry* Failed(const std::string& message);  // logs, remembers, answers nullptr
    std::vector<std::string> AssetPathsUnder(std::string_view folder) const;
    std::string TypeNameOf(std::type_index type) const;
    void LogWrongType(std::string_view path, std::string_view actual, std::string_view requested) const;

    std::filesystem::path m_root;
    std::map<std::string, Factory, std::less<>> m_factories;
    std::unordered_map<std::type_index, std::string> m_typeNames;
    // unique_ptr keeps every asset at one address for the database's lifetime.
    std::map<std::string, Entry, std::less<>> m_cache;
    std::string m_lastError;
};

}  // namespace engine
