/*
 * Turns an event's two dictionaries into parallel key, value and kind lists, and turns those lists
 * into JSON text and back. Fill overwrites a record from live dictionaries, and ToJson and
 * AppendJson give its saved form. FromJson rebuilds the lists from that form, after which
 * GetEventData and GetUserData restore dictionaries. Position is the only link between a key, its
 * value and its kind, so code that changes one list must keep the others in step. Missing or
 * misfitting kinds cost only the typing, whereas misfitting keys and values make FromJson refuse
 * the record.
 */
#include "packages/analytics-module/Runtime/Core/TrackEventCacheData.h"

#include "engine/serial/JsonSerializer.h"
#include "packages/analytics-module/Runtime/Core/Adapters/InvariantNumber.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace TModules::Analytics {

namespace {

// The kinds KindFromName can recognise. A kind left out here could still be saved by name, but
// reading it back would make ReadKinds drop the whole list.
constexpr engine::ValueKind kKinds[] = {engine::ValueKind::None,  engine::ValueKind::Text,   engine::ValueKind::Int32,
                                        engine::ValueKind::Int64, engine::ValueKind::Float,  engine::ValueKind::Double,
                                        engine::ValueKind::Bool};

// Searches by comparing against the names ValueKindName writes, so reading and writing share one
// spelling. On failure `kind` is left untouched, and callers must not read it.
bool KindFromName(std::string_view name, engine::ValueKind& kind) {
    for (engine::ValueKind k : kKinds)
        if (engine::ValueKindName(k) == name) {
            kind = k;
            return true;
        }
    return false;
}

// Succeeds only when the whole text is one integer that fits I. from_chars reports empty or
// overflowing text through ec, and the end check refuses leftovers: "12x" stops at 'x', and
// "3000000000" fails as int32_t but reads as int64_t.
template <class I>
bool ParseInteger(std::string_view text, I& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The value `text` spells as `kind`; the text itself when it does not read as that kind.
engine::Value TypedValue(const std::string& text, engine::ValueKind kind) {
    switch (kind) {
        case engine::ValueKind::Int32: {
            int32_t n = 0;
            if (ParseInteger(text, n)) return engine::Value(n);
            break;
        }
        case engine::ValueKind::Int64: {
            int64_t n = 0;
            if (ParseInteger(text, n)) return engine::Value(n);
            break;
        }
        // Both decimal kinds go through the same parser, and Float narrows its result afterwards.
        case engine::ValueKind::Float:
            if (auto n = ParseInvariantNumber(text)) return engine::Value(static_cast<float>(*n));
            break;
        case engine::ValueKind::Double:
            if (auto n = ParseInvariantNumber(text)) return engine::Value(*n);
            break;
        // Only the two spellings DictionaryToDoubleArray produces count; "true" or "1" falls
        // through and stays text.
        case engine::ValueKind::Bool:
            if (text == "True") return engine::Value(true);
            if (text == "False") return engine::Value(false);
            break;
        // Text needs no conversion. None lands here only when the value was not the null marker,
        // which DoubleArrayToDictionary handles before calling.
        default:
            break;
    }
    return engine::Value(text);
}

bool ReadStrings(const nlohmann::ordered_json& json, std::string_view name, std::string_view olderName,
                 std::vector<std::string>& out, std::string* error) {
    out.clear();
    auto it = json.find(name);
    // The older name is tried only when the current one is absent; a current member that is null
    // counts as an empty list.
    if (it == json.end()) it = json.find(olderName);
    // A missing list is no error here. If its partner list has entries, the length comparison in
    // FromJson refuses the record.
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_array()) {
        *error = "'" + std::string(name) + "' is not a list";
        return false;
    }
    out.reserve(it->size());
    for (const auto& item : *it) {
        if (!item.is_string()) {
            *error = "'" + std::string(name) + "' holds a value that is not text";
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

// Kinds are an addition of this release: a list that does not fit is dropped, not the record.
void ReadKinds(const nlohmann::ordered_json& json, std::string_view name, size_t expected, std::vector<engine::ValueKind>& out) {
    out.clear();
    auto it = json.find(name);
    // Kinds are matched to values by index, so two kinds for three values cannot be assigned and
    // none are kept.
    if (it == json.end() || !it->is_array() || it->size() != expected) return;
    out.reserve(expected);
    for (const auto& item : *it) {
        engine::ValueKind kind;
        if (!item.is_string() || !KindFromName(item.get_ref<const std::string&>(), kind)) {
            // One unknown entry discards the kinds already read too: a shorter list would no
            // longer line up with the values.
            out.clear();
            return;
        }
        out.push_back(kind);
    }
}

// Starting from an explicit array makes an empty list print as [] and not null, as AppendList
// does.
nlohmann::ordered_json KindNames(const std::vector<engine::ValueKind>& kinds) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (engine::ValueKind k : kinds) out.push_back(std::string(engine::ValueKindName(k)));
    return out;
}

}  // namespace

void TrackEventCacheData::Fill(std::string_view name, const engine::ValueDictionary* eventData,
                               const engine::ValueDictionary* userDataDict, ETrackingEndpoint to, std::string_view id) {
    eventName.assign(name);
    endPoint = to;
    eventId.assign(id);
    // A record from the queue's pool may still carry its former row. Left in place, dequeuing this
    // event before it is saved would list that old row for removal.
    rowId = 0;
    DictionaryToDoubleArray(eventData, m_eventDataKeys, m_eventDataValues, m_eventDataTypes);
    DictionaryToDoubleArray(userDataDict, m_userDataKeys, m_userDataValues, m_userDataTypes);
}

void TrackEventCacheData::DictionaryToDoubleArray(const engine::ValueDictionary* dict, std::vector<std::string>& keys,
                                                  std::vector<std::string>& values, std::vector<engine::ValueKind>& types) {
    // Clearing keeps the vectors' storage, so a pooled record can be refilled with fewer
    // allocations.
    keys.clear();
    values.clear();
    types.clear();
    if (!dict) return;
    keys.reserve(dict->Count());
    values.reserve(dict->Count());
    types.reserve(dict->Count());
    for (const auto& entry : *dict) {
        keys.push_back(entry.key);
        // The kind is stored for absent values as well, otherwise every later kind would shift by
        // one place.
        types.push_back(entry.value.Kind());
        // engine::ToText writes integers and shortest round-trip decimals with a '.', whatever
        // the device's language; booleans as "True"/"False".
        values.push_back(entry.value.IsNone() ? std::string(AnalyticsModule::STRING_NULL_VALUE) : engine::ToText(entry.value));
    }
}

void TrackEventCacheData::DoubleArrayToDictionary(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                                                  const std::vector<engine::ValueKind>& types, engine::ValueDictionary& out) {
    out.Clear();
    out.Reserve(keys.size());
    // Decided once for the whole list: without a kind for every key, all values stay text.
    const bool typed = types.size() == keys.size();
    const size_t count = std::min(keys.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        // Checked before adding, so keys a, b, a with values 1, 2, 3 give a=1 and b=2.
        if (out.Contains(keys[i])) continue;
        if (values[i] == AnalyticsModule::STRING_NULL_VALUE)
            out.Add(keys[i], engine::Value());
        else
            out.Add(keys[i], typed ? TypedValue(values[i], types[i]) : engine::Value(values[i]));
    }
}

engine::ValueDictionary TrackEventCacheData::DoubleArrayToDictionary(const std::vector<std::string>& keys,
                                                                     const std::vector<std::string>& values) {
    engine::ValueDictionary out;
    // The empty kinds list is what selects the untyped path.
    DoubleArrayToDictionary(keys, values, {}, out);
    return out;
}

void TrackEventCacheData::GetEventData(engine::ValueDictionary& out) const {
    DoubleArrayToDictionary(m_eventDataKeys, m_eventDataValues, m_eventDataTypes, out);
}

void TrackEventCacheData::GetUserData(engine::ValueDictionary& out) const {
    DoubleArrayToDictionary(m_userDataKeys, m_userDataValues, m_userDataTypes, out);
}

// An ordered object prints its members in the order they are assigned here. AppendJson spells out
// the same sequence by hand, so a member added, renamed or moved in one must change in the other.
nlohmann::ordered_json TrackEventCacheData::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["eventName"] = eventName;
    out["m_eventDataKeys"] = m_eventDataKeys;
    out["m_eventDataValues"] = m_eventDataValues;
    out["m_userDataKeys"] = m_userDataKeys;
    out["m_userDataValues"] = m_userDataValues;
    out["endPoint"] = static_cast<int32_t>(endPoint);
    out["m_eventDataTypes"] = KindNames(m_eventDataTypes);
    out["m_userDataTypes"] = KindNames(m_userDataTypes);
    out["eventId"] = eventId;
    return out;
}

namespace {

// ,"name":[...] of texts, or of kinds by their names.
template <class T>
void AppendList(std::string& out, std::string_view name, const std::vector<T>& items) {
    // The leading comma means a member must already have been written before this one. Items a and
    // b under the name k give ,"k":["a","b"], and no items give ,"k":[].
    out += ',';
    engine::Json::AppendString(out, name);
    out += ":[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        // The choice is made at compile time, so the branch for the other item type is not
        // instantiated.
        if constexpr (std::is_same_v<T, engine::ValueKind>) engine::Json::AppendString(out, engine::ValueKindName(items[i]));
        else engine::Json::AppendString(out, items[i]);
    }
    out += ']';
}

}  // namespace

void TrackEventCacheData::AppendJson(std::string& out) const {
    out += "{\"eventName\":";
    engine::Json::AppendString(out, eventName);
    AppendList(out, "m_eventDataKeys", m_eventDataKeys);
    AppendList(out, "m_eventDataValues", m_eventDataValues);
    AppendList(out, "m_userDataKeys", m_userDataKeys);
    AppendList(out, "m_userDataValues", m_userDataValues);
    out += ",\"endPoint\":";
    out += std::to_string(static_cast<int32_t>(endPoint));
    AppendList(out, "m_eventDataTypes", m_eventDataTypes);
    AppendList(out, "m_userDataTypes", m_userDataTypes);
    out += ",\"eventId\":";
    engine::Json::AppendString(out, eventId);
    out += '}';
}

// Fields are overwritten as they are read, so a refused record may hold a mix of old and new
// content. It can still go back to the pool, because Fill replaces every field.
bool TrackEventCacheData::FromJson(const nlohmann::ordered_json& json, std::string* error) {
    if (!json.is_object()) {
        *error = "the record is not an object";
        return false;
    }
    auto name = json.find("eventName");
    if (name == json.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
        *error = "the record has no event name";
        return false;
    }
    eventName = name->get<std::string>();
    if (!ReadStrings(json, "m_eventDataKeys", "eventDataKeys", m_eventDataKeys, error) ||
        !ReadStrings(json, "m_eventDataValues", "eventDataValues", m_eventDataValues, error) ||
        !ReadStrings(json, "m_userDataKeys", "userDataKeys", m_userDataKeys, error) ||
        !ReadStrings(json, "m_userDataValues", "userDataValues", m_userDataValues, error))
        return false;
    // Two keys with an absent values list end here as 2 against 0.
    if (m_eventDataKeys.size() != m_eventDataValues.size()) {
        *error = "event '" + eventName + "' has " + std::to_string(m_eventDataKeys.size()) + " event-data keys but " +
                 std::to_string(m_eventDataValues.size()) + " values";
        return false;
    }
    if (m_userDataKeys.size() != m_userDataValues.size()) {
        *error = "event '" + eventName + "' has " + std::to_string(m_userDataKeys.size()) + " user-data keys but " +
                 std::to_string(m_userDataValues.size()) + " values";
        return false;
    }
    // The default holds only when the member is absent; a null or a text endpoint refuses the
    // record.
    endPoint = ETrackingEndpoint::AMPLITUDE;
    if (auto e = json.find("endPoint"); e != json.end()) {
        if (!e->is_number_integer()) {
            *error = "event '" + eventName + "' has an endpoint that is not an integer";
            return false;
        }
        endPoint = static_cast<ETrackingEndpoint>(e->get<int32_t>());
    }
    // Read after the length checks, since the key count now also stands for the number of values
    // the kinds must match.
    ReadKinds(json, "m_eventDataTypes", m_eventDataKeys.size(), m_eventDataTypes);
    ReadKinds(json, "m_userDataTypes", m_userDataKeys.size(), m_userDataTypes);
    // Cleared first because a reused record may hold another event's id. An id that is not text
    // counts as absent, and the queue's Load makes one for such records found in its saved text.
    eventId.clear();
    if (auto id = json.find("eventId"); id != json.end() && id->is_string()) eventId = id->get<std::string>();
    // The JSON carries no row; the queue sets it once the record is known to be in the table.
    rowId = 0;
    return true;
}

}  // namespace TModules::Analytics
