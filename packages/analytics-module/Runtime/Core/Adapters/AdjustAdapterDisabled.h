#pragma once
#include "packages/analytics-module/Runtime/Core/Adapters/IAdjustAdapter.h"

namespace TModules::Analytics {

/// The attribution service switched off: nothing is sent, and events never wait for an attribution.
class AdjustAdapterDisabled : public IAdjustAdapter {
public:
    /// Logs "Skipping Adjust Initialization" and calls installParameters.Timeout() at once.
    void Initialize(InstallParameters& installParameters) override;
    /// Does nothing.
    void TrackEvent(std::string_view, engine::ValueDictionary*) override {}
};

}  // namespace TModules::Analytics
