#pragma once
// A list persisted as the one-member object {"list": [ ... ]}.
#include "engine/serial/JsonSerializer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TModules::Analytics {

class JsonListUtility {
public:
    /// {"list":[...]}, indented by 4 spaces when prettyPrint.
    template <class T>
    static std::string ToJson(const std::vector<T>& list, bool prettyPrint = false) {
        Wrapper<T> wrapper{list};
        return engine::Json::ToJson(wrapper, prettyPrint);
    }

    /// The list of {"list":[...]}; an object without the member ("{}") gives an empty list.
    /// Text that is not such an object gives nothing, with the reason in *error.
    template <class T>
    static std::optional<std::vector<T>> FromJson(std::string_view json, std::string* error = nullptr) {
        Wrapper<T> wrapper;
        if (!engine::Json::FromJson(json, wrapper, error)) return std::nullopt;
        return std::move(wrapper.list);
    }

private:
    template <class T>
    struct Wrapper {
        std::vector<T> list;
        template <class V>
        void Fields(V& v) {
            v("list", list);
        }
    };
};

}  // namespace TModules::Analytics
