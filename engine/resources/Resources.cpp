/*
 * Turns an asset path into a live object and keeps it. Loads go through LoadEntry, which answers
 * from the cache, or checks the path, parses the file, picks the factory named by "type", builds
 * the asset and stores it once CheckLoaded accepts it. A type has to be registered before a file
 * naming it can load. AssetPathsUnder hands LoadAll its paths in the form LoadEntry takes.
 */
#include "engine/resources/Resources.h"

#include "engine/log/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <sstream>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".json";

// Paths are '/'-separated and stay inside the root: no empty, "." or ".." parts.
bool IsInsideRoot(std::string_view path) {
    if (path.empty()) return false;
    size_t start = 0;
    // The <= gives a trailing slash one more round: for "a/", start becomes 2, equal to the size,
    // and the empty part found there is refused. A leading slash fails the same way, which matters
    // because joining an absolute path to m_root would discard the root.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool ReadFile(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    text = std::move(buffer).str();
    return true;
}

std::string Demangle(const char* mangled) {
    int status = 0;
    // The result is a malloc'd buffer or null, so it is copied into out before std::free; a name
    // that cannot be demangled is returned as it came.
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return out;
}

}  // namespace

Resources::Resources(fs::path root) : m_root(std::move(root)) {}

Resources::~Resources() = default;

bool Resources::RegisterFactory(std::string_view typeName, std::type_index type, Factory factory) {
    if (m_factories.find(typeName) != m_factories.end()) {
        Log::Error("Resources: asset type '" + std::string(typeName) + "' is already registered; the first stays");
        return false;
    }
    m_factories.emplace(std::string(typeName), factory);
    m_typeNames.emplace(type, std::string(typeName));
    return true;
}

Asset* Resources::LoadAsset(std::string_view path) {
    const Entry* entry = LoadEntry(path);
    return entry ? entry->asset.get() : nullptr;
}

const Resources::Entry* Resources::Failed(const std::string& message) {
    Log::Error(message);
    m_lastError = message;
    return nullptr;
}

const Resources::Entry* Resources::LoadEntry(std::string_view path) {
    // Entries are not erased by this class and std::map keeps its nodes in place, so the returned
    // pointer outlasts later loads.
    if (auto it = m_cache.find(path); it != m_cache.end()) return &it->second;

    const std::string where = "asset '" + std::string(path) + "'";
    if (!IsInsideRoot(path)) {
        return Failed(where + ": not a path inside the asset root (use '/'-separated names without '.' or '..')");
    }
    // The extension is appended as text because replace_extension would cut a dotted name: "Level
    // 1.5" has to become "Level 1.5.json", not "Level 1.json".
    fs::path file = m_root / (std::string(path) + std::string(kExtension));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return Failed(where + " not found under " + m_root.string());
    }
    std::string text;
    if (!ReadFile(file, text)) {
        return Failed(where + ": cannot read " + file.string());
    }

    OrderedJson document;
    std::string error;
    if (!Json::Parse(text, document, &error)) {
        return Failed(where + ": " + error);
    }
    const OrderedJson* type = document.is_object() ? json_detail::FindMember(document, "type", nullptr) : nullptr;
    if (!type || !type->is_string()) {
        return Failed(where + ": expected an object {\"type\": \"<type name>\", \"fields\": {...}}");
    }
    const std::string& typeName = type->get_ref<const std::string&>();
    auto factory = m_factories.find(typeName);
    if (factory == m_factories.end()) {
        return Failed(where + ": unknown type '" + typeName + "'");
    }

    static const OrderedJson kNoFields = OrderedJson::object();
    const OrderedJson* fields = json_detail::FindMember(document, "fields", nullptr);
    if (!fields) fields = &kNoFields;
    if (!fields->is_object()) {
        return Failed(where + ": 'fields' must be an object, got " + fields->type_name());
    }

    JsonReader reader(this);
    std::unique_ptr<Asset> asset = factory->second(*fields, reader);
    if (!asset) {
        return Failed(where + ": " + reader.Error());
    }
    asset->path = std::string(path);
    // "Data/Levels/Level 3" has its last slash at 11, so the name is "Level 3"; a path without a
    // slash is its own name.
    size_t slash = path.rfind('/');
    asset->name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (std::string refused = asset->CheckLoaded(); !refused.empty()) {
        return Failed(where + ": " + refused);
    }

    // The asset enters the cache only after CheckLoaded, so a load of the same path from inside
    // CheckLoaded would not find it and would start again.
    auto [it, inserted] = m_cache.emplace(std::string(path), Entry{std::move(asset), typeName});
    return &it->second;
}

std::vector<std::string> Resources::AssetPathsUnder(std::string_view folder) const {
    std::vector<std::string> paths;
    if (!folder.empty() && !IsInsideRoot(folder)) {
        Log::Error("asset folder '" + std::string(folder) + "': not a path inside the asset root");
        return paths;
    }
    fs::path dir = folder.empty() ? m_root : m_root / std::string(folder);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        Log::Error("asset folder '" + std::string(folder) + "' not found under " + m_root.string());
        return paths;
    }
    fs::recursive_directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that an entry whose status cannot be read is skipped without
        // ending the walk.
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const fs::path& file = it->path();
        if (file.extension() != kExtension) continue;
        // With root "Assets", "Assets/Data/Items/Apple.json" becomes "Data/Items/Apple.json", and
        // cutting the five characters of the extension leaves "Data/Items/Apple", the key the
        // cache uses.
        std::string relative = file.lexically_relative(m_root).generic_string();
        relative.resize(relative.size() - kExtension.size());
        paths.push_back(std::move(relative));
    }
    if (ec) Log::Error("asset folder '" + std::string(folder) + "': listing stopped early: " + ec.message());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string Resources::TypeNameOf(std::type_index type) const {
    auto it = m_typeNames.find(type);
    // A type that was not registered, such as a base class shared by several assets, is shown by
    // its C++ name.
    return it != m_typeNames.end() ? it->second : Demangle(type.name());
}

void Resources::LogWrongType(std::string_view path, std::string_view actual, std::string_view requested) const {
    Log::Error("asset '" + std::string(path) + "' is a '" + std::string(actual) + "', not a '" + std::string(requested) +
               "'");
}

}  // namespace engine
