/*
 * Turns engine values and dictionaries into ordered JSON, serializes that JSON to text for an
 * outbox payload, and emits one trace record per service call. The dictionary overload hands each
 * entry to the single-value one.
 */
#include "sdk/outbox/PayloadJson.h"

#include "engine/log/Trace.h"
#include "engine/serial/NumberText.h"

#include <cmath>

namespace sdk {

nlohmann::ordered_json ToJson(const engine::Value& value) {
    using K = engine::ValueKind;
    switch (value.Kind()) {
        case K::None: return nullptr;
        case K::Text: return std::string(value.Text());
        case K::Int32: return value.Int32();
        case K::Int64: return value.Int64();
        case K::Float: {
            const float f = value.Float();
            if (!std::isfinite(f)) return nullptr;
            return engine::FloatAsShortestDouble(f);
        }
        case K::Double: {
            const double d = value.Double();
            if (!std::isfinite(d)) return nullptr;
            return d;
        }
        case K::Bool: return value.Bool();
    }
    return nullptr;
}

nlohmann::ordered_json ToJson(const engine::ValueDictionary& dictionary) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Assigning by key keeps insertion order in an ordered_json; a key met twice would keep its
    // first place and take the later value.
    for (const auto& entry : dictionary) out[entry.key] = ToJson(entry.value);
    return out;
}

std::string PayloadText(const nlohmann::ordered_json& payload) {
    // The -1 keeps the text on one line without indentation; dump's default strict handler would
    // throw on invalid UTF-8.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void TraceServiceCall(std::string_view service, std::string_view call, std::string_view name) {
    engine::Trace::Emit("service_call", {{"service", std::string(service)}, {"call", std::string(call)}, {"name", std::string(name)}});
}

}  // namespace sdk
