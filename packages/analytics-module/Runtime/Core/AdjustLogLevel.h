/*
 * Declares the log levels and their EnumNames table of texts. The numbers run from 1 to 7, so a
 * zero-initialized level equals none of the enumerators and has no entry.
 */
#pragma once
#include "engine/serial/FieldTraits.h"

#include <string_view>
#include <utility>

namespace TModules::Analytics {

/// How much the attribution service's client logs.
enum class AdjustLogLevel : int32_t { Verbose = 1, Debug = 2, Info = 3, Warn = 4, Error = 5, Assert = 6, Suppress = 7 };

}  // namespace TModules::Analytics

template <>
struct engine::EnumNames<TModules::Analytics::AdjustLogLevel> {
    using L = TModules::Analytics::AdjustLogLevel;
    static constexpr std::pair<L, std::string_view> entries[] = {
        {L::Verbose, "Verbose"}, {L::Debug, "Debug"},   {L::Info, "Info"},         {L::Warn, "Warn"},
        {L::Error, "Error"},     {L::Assert, "Assert"}, {L::Suppress, "Suppress"}};
};
