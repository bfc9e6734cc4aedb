/*
 * Hands out an instant chosen by the caller: time() repeats the same value until SetTime replaces
 * it, and never advances by itself.
 */
#pragma once
#include "packages/analytics-module/Runtime/Core/EventTrackers/ITimeProvider.h"

namespace TModules::Analytics {

/// A fixed instant, replaceable.
class CustomTimeProvider final : public ITimeProvider {
public:
    explicit CustomTimeProvider(engine::UtcTime time) : m_time(time) {}
    engine::UtcTime time() const override { return m_time; }
    void SetTime(engine::UtcTime time) { m_time = time; }

private:
    engine::UtcTime m_time;
};

}  // namespace TModules::Analytics
