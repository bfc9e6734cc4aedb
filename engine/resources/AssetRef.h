#pragma once
// A reference from one asset (or any serialized record) to another, by the target's path.
// In JSON it is the path text ("Data/Items/Apple") or null.
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <string>

namespace engine {

/// Names an asset by path and resolves it lazily through the database it was read with, so
/// assets may refer to each other in cycles and unused targets are never loaded.
template <class T>
class AssetRef {
public:
    AssetRef() = default;
    /// A reference to `path` resolved through `resources` (which may be bound later).
    AssetRef(std::string path, Resources* resources) : m_path(std::move(path)), m_resources(resources) {}

    /// The target's path; empty for a null reference.
    const std::string& Path() const { return m_path; }
    bool IsEmpty() const { return m_path.empty(); }

    /// The target, loaded on first use and remembered; nullptr for a null reference (silently),
    /// and nullptr with a logged error when the target is missing, broken, of another type, or the
    /// reference has no database. The pointer is owned by the database and valid while it lives.
    T* Get() const {
        if (m_path.empty()) return nullptr;
        if (m_cached) return m_cached;
        if (!m_resources) {
            Log::Error("asset reference '" + m_path + "' is not bound to a resource database");
            return nullptr;
        }
        m_cached = m_resources->template LoadPath<T>(m_path);
        return m_cached;
    }

    /// Makes the reference resolve through `resources` from now on.
    void Bind(Resources* resources) {
        m_resources = resources;
        m_cached = nullptr;
    }

    /// References are equal when they name the same path.
    bool operator==(const AssetRef& other) const { return m_path == other.m_path; }

private:
    std::string m_path;
    Resources* m_resources = nullptr;
    mutable T* m_cached = nullptr;
};

template <class T>
struct JsonAdapter<AssetRef<T>> {
    static OrderedJson Write(const AssetRef<T>& ref) {
        return ref.IsEmpty() ? OrderedJson(nullptr) : OrderedJson(ref.Path());
    }
    static bool Read(const OrderedJson& in, AssetRef<T>& into, JsonReader& reader) {
        if (in.is_null()) {
            into = AssetRef<T>({}, reader.GetResources());
            return true;
        }
        if (!in.is_string()) return reader.Mismatch("asset path or null", in);
        into = AssetRef<T>(in.get<std::string>(), reader.GetResources());
        return true;
    }
};

}  // namespace engine
