#pragma once
// JSON forms of the values the clients are handed, for their outbox payloads, and the trace line
// of each call.
#include "engine/serial/ValueDictionary.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace sdk {

/// Text as a string, integers and floating-point numbers as numbers (a float through its shortest
/// decimal form, so 0.1f is 0.1), booleans as booleans, none as null. Non-finite numbers, which
/// JSON cannot carry, become null.
nlohmann::ordered_json ToJson(const engine::Value& value);
/// An object with the dictionary's entries in its order.
nlohmann::ordered_json ToJson(const engine::ValueDictionary& dictionary);

/// The payload's text: compact, invalid UTF-8 in strings replaced rather than refused.
std::string PayloadText(const nlohmann::ordered_json& payload);

/// Notes in the run's trace that `service` was handed a call: {"kind": "service_call",
/// "service", "call", "name"}. Main thread only (the trace stamps it with the frame).
void TraceServiceCall(std::string_view service, std::string_view call, std::string_view name);

}  // namespace sdk
