/*
 * Turns the JSON text of one stored key into two parallel lists, keys and values, and copies them
 * pair by pair into a dictionary.
 */
#include "packages/analytics-module/Runtime/Core/AppsFlyerConversionData.h"

#include "engine/serial/JsonSerializer.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

namespace TModules::Analytics {

AppsFlyerConversionData AppsFlyerConversionData::Load(const engine::KeyValueStore& store) {
    AppsFlyerConversionData data;
    const std::string text = store.GetString(PLAYER_PREFS_KEY);
    data.exists = text.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
    if (!data.exists) return data;

    std::string error;
    // Parsing fills a second object, so a failure partway through cannot leak half-read lists into
    // the result.
    AppsFlyerConversionData read = data;
    if (!engine::Json::FromJson(text, read, &error)) {
        // Unreadable conversion data must not count as existing: that would also suppress the
        // entries derived from the first attribution, leaving the player with none at all.
        ANALYTICS_DEBUG_LOG_ERROR("Conversion data under '" + std::string(PLAYER_PREFS_KEY) +
                                  "' cannot be read (" + error + "); it is ignored");
        return AppsFlyerConversionData{};
    }
    return read;
}

bool AppsFlyerConversionData::Populate(engine::ValueDictionary& dictionary) const {
    // The loop indexes both lists with one counter, so 3 keys with 2 values would read past the
    // end; such data adds nothing and still returns true.
    if (m_keys.size() != m_values.size() || m_keys.empty()) return true;
    bool all = true;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const bool absent = m_values[i] == AnalyticsModule::STRING_NULL_VALUE;
        // Add stands left of &&, so it runs for each pair even after an earlier one returned
        // false.
        all = dictionary.Add(m_keys[i], absent ? engine::Value() : engine::Value(m_values[i])) && all;
    }
    return all;
}

}  // namespace TModules::Analytics
