#pragma once
// Conversion data an earlier release of the game stored under "Analytics_Conversion_Data".
// Nothing writes that key any more; the install parameters read it once, when they are created,
// and report its entries as user properties.
#include "engine/serial/FieldTraits.h"
#include "engine/serial/ValueDictionary.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace TModules::Analytics {

class AppsFlyerConversionData {
public:
    static constexpr std::string_view PLAYER_PREFS_KEY = "Analytics_Conversion_Data";

    /// The conversion data under PLAYER_PREFS_KEY. No text, or only blanks: empty lists and
    /// exists false. Text that cannot be read as conversion data is logged and treated as no
    /// conversion data at all (the key itself is left as it is).
    static AppsFlyerConversionData Load(const engine::KeyValueStore& store);

    /// For each index, m_keys[i] with m_values[i], or with no value where the value is the
    /// absent-value marker. Lists of different lengths, or empty, add nothing. False at the first
    /// key already present.
    bool Populate(engine::ValueDictionary& dictionary) const;

    /// Conversion data was found in the store.
    bool exists = false;

    template <class V>
    void Fields(V& v) {
        v("m_keys", m_keys, engine::FormerNames{"cachedConversionDataKeys", "m_cachedConversionDataKeys"});
        v("m_values", m_values, engine::FormerNames{"cachedConversionDataValues", "m_cachedConversionDataValues"});
        v("exists", exists);
    }

private:
    std::vector<std::string> m_keys;
    std::vector<std::string> m_values;
};

}  // namespace TModules::Analytics
