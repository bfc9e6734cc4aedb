#pragma once
#include "packages/analytics-module/Runtime/Core/Adapters/IAmplitudeAdapter.h"

namespace TModules::Analytics {

/// The product-analytics service switched off.
class AmplitudeAdapterDisabled : public IAmplitudeAdapter {
public:
    /// Logs "Skipping Amplitude Initialization".
    void Initialize() override;
    void TrackEvent(std::string_view, const engine::ValueDictionary*, const engine::ValueDictionary*) override {}
    void UploadEvents() override {}
    void TrackRevenue(std::string_view, int, float) override {}
};

}  // namespace TModules::Analytics
