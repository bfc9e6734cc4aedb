#pragma once
// Extra arguments a field list may pass to its visitors, and the traits the serializer uses to
// decide how a member is written:
//   v("newName", member, engine::FormerNames{"oldName", "older"});
// Visitors ignore extras they don't know, so a field list can carry hints for several of them.
#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

template <class T>
class Ref;

/// Scene references (Ref<T>) are handles into a live scene; they are cloned, never serialized.
template <class T>
struct IsRefType : std::false_type {};
template <class T>
struct IsRefType<Ref<T>> : std::true_type {};

/// Names a member had before it was renamed; reading accepts them when the current name is
/// absent (the current name wins when both are present). Writing always uses the current name.
struct FormerNames {
    static constexpr std::size_t kMax = 4;

    template <class... Names>
        requires(sizeof...(Names) >= 1 && sizeof...(Names) <= kMax &&
                 (std::is_convertible_v<Names, std::string_view> && ...))
    constexpr FormerNames(Names... older) : names{std::string_view(older)...}, count(sizeof...(Names)) {}

    constexpr const std::string_view* begin() const { return names.data(); }
    constexpr const std::string_view* end() const { return names.data() + count; }

    std::array<std::string_view, kMax> names{};
    std::size_t count = 0;
};

/// Opt-in for writing an enum as its names instead of its integer value. Specialise with
///   template <> struct engine::EnumNames<Difficulty> {
///       static constexpr std::pair<Difficulty, std::string_view> entries[] = {
///           {Difficulty::Easy, "Easy"}, {Difficulty::Hard, "Hard"}};
///   };
/// Reading accepts the names and, so that values without a name survive a round trip, integers.
template <class E>
struct EnumNames {};

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    { EnumNames<E>::entries[0].first } -> std::convertible_to<E>;
    { EnumNames<E>::entries[0].second } -> std::convertible_to<std::string_view>;
};

}  // namespace engine
