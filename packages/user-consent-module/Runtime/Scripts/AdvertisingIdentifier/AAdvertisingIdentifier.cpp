/*
 * Looks for a usable advertising identifier in the key-value store and falls back to the
 * platform's provider. IsValid decides whether the stored text ends the search; the platform's own
 * answer is stored and returned without that check. ForPlatform picks the subclass whose
 * GetInternal supplies that answer.
 */
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"

#include "engine/app/StoreService.h"
#include "packages/user-consent-debug/UserConsentDebug.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/GAID.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/IDFA.h"
#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/UnsupportedAdId.h"

#include <algorithm>

namespace TModules::UserConsent {

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void ReportNoStore(const char* what) {
    USER_CONSENT_DEBUG_LOG_ERROR(std::string("Advertising identifier: no key-value store is installed; ") + what);
}

}  // namespace

bool AAdvertisingIdentifier::IsValid(std::optional<std::string_view> value) {
    if (!value) return false;
    // all_of is true for an empty range, so this line also rejects empty text.
    if (std::all_of(value->begin(), value->end(), IsWhiteSpace)) return false;
    return *value != INVALID;
}

engine::Task<std::optional<std::string>> AAdvertisingIdentifier::GetAsync() {
    std::optional<std::string> cached;
    if (engine::KeyValueStore* store = engine::PersistentStore()) {
        if (store->HasKey(PLAYER_PREFS_KEY)) cached = store->GetString(PLAYER_PREFS_KEY);
    } else {
        ReportNoStore("the platform is asked and nothing is cached");
    }
    if (IsValid(cached)) co_return cached;

    // A missing answer is stored as empty text, which IsValid rejects on the next call, so the
    // platform is asked again; the caller still receives nullopt.
    std::optional<std::string> answer = co_await GetInternal();
    // Fetched again: the store may have been installed while the platform answered.
    if (engine::KeyValueStore* store = engine::PersistentStore())
        store->SetString(PLAYER_PREFS_KEY, answer.value_or(std::string()));
    co_return answer;
}

std::unique_ptr<AAdvertisingIdentifier> AAdvertisingIdentifier::ForPlatform(engine::RuntimePlatform platform) {
    switch (platform) {
        case engine::RuntimePlatform::Android: return std::make_unique<GAID>();
        case engine::RuntimePlatform::IPhonePlayer: return std::make_unique<IDFA>();
    }
    // Reached by every platform without a case above, so the caller gets an object and never null.
    return std::make_unique<UnsupportedAdId>();
}

}  // namespace TModules::UserConsent
