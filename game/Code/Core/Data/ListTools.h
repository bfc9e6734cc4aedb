#pragma once
// Cleaning of authored lists.
#include "engine/resources/AssetRef.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace trayful {

namespace list_tools_detail {

template <class T>
struct IsAssetRef : std::false_type {};
template <class T>
struct IsAssetRef<engine::AssetRef<T>> : std::true_type {};
template <class T>
struct IsNullable : std::false_type {};
template <class T>
struct IsNullable<std::optional<T>> : std::true_type {};
template <class T, class D>
struct IsNullable<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsNullable<std::shared_ptr<T>> : std::true_type {};

}  // namespace list_tools_detail

struct ListTools {
    /// Removes every entry that is none (a null pointer, an empty optional, an asset reference that
    /// is empty or does not load), walking from the last index down to 0; the rest keep their order.
    template <class T, class A>
    static void RemoveNullItems(std::vector<T, A>& iCollection) {
        for (size_t i = iCollection.size(); i-- > 0;)
            if (IsNone(iCollection[i])) iCollection.erase(iCollection.begin() + static_cast<std::ptrdiff_t>(i));
    }

    template <class T>
    static bool IsNone(const T& entry) {
        if constexpr (list_tools_detail::IsAssetRef<T>::value) {
            return entry.IsEmpty() || entry.Get() == nullptr;
        } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T> ||
                             list_tools_detail::IsNullable<T>::value) {
            return !entry;
        } else {
            static_assert(std::is_pointer_v<T>, "RemoveNullItems takes lists of pointers, optionals or asset references");
            return false;
        }
    }
};

}  // namespace trayful
