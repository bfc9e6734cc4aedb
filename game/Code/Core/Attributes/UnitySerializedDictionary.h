#pragma once
// A dictionary that stores itself as two parallel lists, keyData and valueData:
//   {"keyData": ["a", "b"], "valueData": [1, 2]}
// Writing refreshes the lists from the dictionary (OnBeforeSerialize); reading rebuilds the
// dictionary from the lists (OnAfterDeserialize): a later duplicate key overwrites the earlier
// value and surplus entries of the longer list are ignored. K and V are any types the JSON
// serializer supports. Concrete dictionaries derive from it:
//   struct CountByName : trayful::UnitySerializedDictionary<std::string, int> {};
#include "engine/serial/JsonSerializer.h"

#include <algorithm>
#include <concepts>
#include <map>
#include <vector>

namespace trayful {

template <class K, class V>
class UnitySerializedDictionary : public std::map<K, V> {
public:
    using SerializedDictionaryBase = UnitySerializedDictionary;

    std::vector<K> keyData;    ///< stored keys; hidden from the inspector
    std::vector<V> valueData;  ///< stored values, parallel to keyData; hidden from the inspector

    /// Refills both lists from the dictionary, in its enumeration order (ascending keys).
    void OnBeforeSerialize() {
        keyData.clear();
        valueData.clear();
        for (const auto& [key, value] : *this) {
            keyData.push_back(key);
            valueData.push_back(value);
        }
    }

    /// Clears the dictionary and sets keyData[i] to valueData[i] for i below both lengths.
    void OnAfterDeserialize() {
        this->clear();
        const size_t count = std::min(keyData.size(), valueData.size());
        for (size_t i = 0; i < count; ++i) this->insert_or_assign(keyData[i], valueData[i]);
    }

protected:
    UnitySerializedDictionary() = default;
};

template <class T>
concept SerializedDictionary =
    requires { typename T::SerializedDictionaryBase; } && std::derived_from<T, typename T::SerializedDictionaryBase>;

}  // namespace trayful

namespace engine {

template <class T>
    requires trayful::SerializedDictionary<T>
struct JsonAdapter<T> {
    static OrderedJson Write(const T& dictionary) {
        // Serializers hand over const objects, but refreshing the lists is part of storing: the
        // lists are the stored form, the same as the JSON written here.
        T& self = const_cast<T&>(dictionary);
        self.OnBeforeSerialize();
        OrderedJson out = OrderedJson::object();
        out["keyData"] = Json::ToValue(self.keyData);
        out["valueData"] = Json::ToValue(self.valueData);
        return out;
    }

    static bool Read(const OrderedJson& in, T& into, JsonReader& reader) {
        if (!in.is_object()) return reader.Mismatch("object", in);
        if (auto keys = in.find("keyData"); keys != in.end()) {
            auto scope = reader.Member("keyData");
            if (!reader.Read(*keys, into.keyData)) return false;
        }
        if (auto values = in.find("valueData"); values != in.end()) {
            auto scope = reader.Member("valueData");
            if (!reader.Read(*values, into.valueData)) return false;
        }
        into.OnAfterDeserialize();
        return true;
    }
};

}  // namespace engine
