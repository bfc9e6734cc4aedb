#pragma once
// A stand-alone twin of the module-tracker layer for builds without the analytics module: the same
// operations, no dependency on the analytics libraries, and nothing is ever reported.
#include "engine/resources/Asset.h"
#include "engine/serial/ValueDictionary.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

namespace TModules::UserConsent {

template <class T>
class AFakeAnalyticsTracker : public engine::Asset {
    static_assert(std::is_default_constructible_v<T>, "a tracker's record is constructible without arguments");

public:
    /// The twin of the analytics module's token; nobody reads it.
    struct SessionInterruptionToken {
        bool isActive = false;
    };

    /// Made with the tracker and never replaced.
    SessionInterruptionToken interruptionToken;

    virtual int executionOrder() const { return 0; }
    virtual void OnBeforeTrackEvent(std::string_view eventName) { (void)eventName; }
    virtual void PopulateExtraEventData(std::string_view eventName, engine::ValueDictionary& eventData) {
        (void)eventName;
        (void)eventData;
    }
    virtual void OnApplicationPause(bool paused) { (void)paused; }

protected:
    /// A newly constructed record on every read; nothing is loaded or kept.
    std::shared_ptr<T> userData() const { return std::make_shared<T>(); }

    /// Report nothing.
    void TrackEvent(std::string_view eventName, const engine::ValueDictionary* data = nullptr) {
        (void)eventName;
        (void)data;
    }
    void TrackRevenue(std::string_view itemId, int32_t quantity, float priceInUSD) {
        (void)itemId;
        (void)quantity;
        (void)priceInUSD;
    }
    void ForceUpdateAppsFlyerConversionData(const engine::ValueDictionary& conversionData) { (void)conversionData; }

    /// For the subclass to clear and fill, as with a real tracker.
    engine::ValueDictionary eventData;
};

}  // namespace TModules::UserConsent
