#pragma once
// The record of a module's tracker: nothing to fill in, always usable; the subclass says what it
// adds to every event.
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

namespace TModules::UserConsent {

class AModuleAnalyticsUserData : public Analytics::AUserData {
public:
    void InitializeUserData() override {}
    bool IsValid() const override { return true; }
};

}  // namespace TModules::UserConsent
