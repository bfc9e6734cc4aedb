#pragma once
#include "packages/analytics-module/Runtime/Core/Adapters/IFacebookAdapter.h"

namespace TModules::Analytics {

/// The ads service switched off.
class FacebookAdapterDisabled : public IFacebookAdapter {
public:
    /// Logs "Skipping Facebook Initialization".
    void Initialize() override;
    void SetCollectAdvertiserID(bool) override {}
};

}  // namespace TModules::Analytics
