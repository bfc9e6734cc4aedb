#pragma once
// The thin layer between a module of ours and the analytics trackers: a tracker whose user-data
// record lives under the module's name and that needs no start-up of its own.
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"

#include <string>

namespace TModules::UserConsent {

template <class T>
class AModuleAnalyticsTracker : public Analytics::AScriptableTracker<T> {
public:
    /// The module's name: the record's key in the key-value store.
    std::string playerPrefsKey() const override { return moduleName(); }

protected:
    /// By default the name of the tracker's asset.
    virtual std::string moduleName() const { return this->name; }
    void Initialize() override {}
};

}  // namespace TModules::UserConsent
