#pragma once
// One pending event, its event data and user data flattened into parallel lists of text so the
// record can be saved and read back by any release of the module. Beside the four text lists the
// record keeps each value's kind, so a replayed number is a number again, and the event's
// pipeline id, by which the service clients store a replayed event once.
#include "engine/serial/ValueDictionary.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/ETrackingEndpoint.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TModules::Analytics {

class TrackEventCacheData {
public:
    std::string eventName;
    std::vector<std::string> m_eventDataKeys;
    std::vector<std::string> m_eventDataValues;
    std::vector<std::string> m_userDataKeys;
    std::vector<std::string> m_userDataValues;
    ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE;
    /// The kind of each value, same order as the values; empty for a record saved without kinds
    /// (its values come back as text).
    std::vector<engine::ValueKind> m_eventDataTypes;
    std::vector<engine::ValueKind> m_userDataTypes;
    /// Given when the event entered the pipeline; empty for records saved without one.
    std::string eventId;
    /// The record's row in the pending-event table; 0 while it has none. Not part of the text.
    int64_t rowId = 0;

    /// Overwrites this record with one event (either dictionary may be null).
    void Fill(std::string_view eventName, const engine::ValueDictionary* eventData, const engine::ValueDictionary* userDataDict,
              ETrackingEndpoint endPoint, std::string_view eventId);

    /// Clears the three lists, then appends every entry's key, its text form (numbers in the
    /// fixed, locale-independent form; absent values as STRING_NULL_VALUE) and its kind.
    static void DictionaryToDoubleArray(const engine::ValueDictionary* dict, std::vector<std::string>& keys,
                                        std::vector<std::string>& values, std::vector<engine::ValueKind>& types);
    /// Rebuilds a dictionary into `out` (cleared first). The marker gives an absent value; with
    /// `types` of the same length each value gets its kind back, else (or when a value does not
    /// read as its kind) it stays text. A key given twice keeps its first value. The lists must be
    /// of equal length (records are checked when they are read).
    static void DoubleArrayToDictionary(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                                        const std::vector<engine::ValueKind>& types, engine::ValueDictionary& out);
    /// The same without kinds: every value is text or none.
    static engine::ValueDictionary DoubleArrayToDictionary(const std::vector<std::string>& keys,
                                                           const std::vector<std::string>& values);

    void GetEventData(engine::ValueDictionary& out) const;
    void GetUserData(engine::ValueDictionary& out) const;

    /// The saved form: "eventName", "m_eventDataKeys", "m_eventDataValues", "m_userDataKeys",
    /// "m_userDataValues", "endPoint", then "m_eventDataTypes", "m_userDataTypes" and "eventId".
    nlohmann::ordered_json ToJson() const;
    /// Appends the saved form's compact text, written without building it first: ToJson's text
    /// as engine::Json::Dump prints it (bytes that are not UTF-8 become U+FFFD).
    void AppendJson(std::string& out) const;
    /// Reads a saved record, accepting the older names "eventDataKeys", "eventDataValues",
    /// "userDataKeys" and "userDataValues". False with the reason in *error for a record that is
    /// not an object, lacks a name, has members of the wrong type, or whose keys and values lists
    /// differ in length. Kinds that do not fit are dropped (the values stay text).
    bool FromJson(const nlohmann::ordered_json& json, std::string* error);
};

}  // namespace TModules::Analytics
