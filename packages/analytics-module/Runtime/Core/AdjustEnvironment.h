/*
 * Declares the attribution environment and specializes engine::EnumNames for it, pairing the
 * values 0 and 1 with their texts; an enumerator added later needs its own entry to have a name
 * there.
 */
#pragma once
#include "engine/serial/FieldTraits.h"

#include <string_view>
#include <utility>

namespace TModules::Analytics {

/// The attribution service's environment, handed to its client.
enum class AdjustEnvironment : int32_t { Sandbox = 0, Production = 1 };

}  // namespace TModules::Analytics

template <>
struct engine::EnumNames<TModules::Analytics::AdjustEnvironment> {
    static constexpr std::pair<TModules::Analytics::AdjustEnvironment, std::string_view> entries[] = {
        {TModules::Analytics::AdjustEnvironment::Sandbox, "Sandbox"},
        {TModules::Analytics::AdjustEnvironment::Production, "Production"}};
};
