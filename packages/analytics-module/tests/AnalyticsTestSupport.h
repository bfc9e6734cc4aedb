#pragma once
// What the analytics tests share: a headless engine on a pinned UTC clock, an in-memory store
// that every tracker's user data uses, and a recorder of the events trackers raise.
#include "engine/app/Engine.h"
#include "engine/log/Log.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace analyticstest {

/// A Sunday noon; sessions in the tests start here unless they pin another instant.
inline engine::UtcTime PinnedNow() { return engine::MakeUtc(2024, 3, 10, 12, 0, 0); }

struct AnalyticsFixture : ::testing::Test {
    engine::Engine eng{engine::EngineConfig{.clock = std::make_shared<engine::ManualClock>(PinnedNow())}};
    std::unique_ptr<engine::KeyValueStore> store = engine::KeyValueStore::InMemory();

    // The module logs every record it creates; tests that care capture the log themselves.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(store.get());
    }
    void TearDown() override {
        TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(nullptr);
        engine::Log::SetConsoleEnabled(true);
    }

    engine::ManualClock& clock() { return *eng.manualClock(); }
    void Advance(double seconds) { clock().Advance(seconds); }
};

/// One delivered event, its data copied as the module copies it.
struct RecordedEvent {
    std::string name;
    std::optional<engine::ValueDictionary> data;
    TModules::Analytics::ETrackingEndpoint endPoint;

    /// "NAME key=value key=value" (values in their text form), the shape the tables compare.
    std::string Text() const {
        std::string text = name;
        if (data)
            for (const auto& entry : *data) text += " " + entry.key + "=" + engine::ToText(entry.value);
        return text;
    }
};

/// Listens to every tracker's events for its lifetime. `beforeEach` runs first for each event,
/// standing in for the module's per-tracker hook calls.
class EventRecorder {
public:
    using Tracker = TModules::Analytics::AScriptableTracker<>;
    explicit EventRecorder(std::function<void(std::string_view)> beforeEach = {}) : m_beforeEach(std::move(beforeEach)) {
        m_id = Tracker::AddEventTrackedListener(
            [this](std::string_view name, const engine::ValueDictionary* data, TModules::Analytics::ETrackingEndpoint to) {
                if (m_beforeEach) m_beforeEach(name);
                events.push_back({std::string(name), data ? std::optional(*data) : std::nullopt, to});
            });
    }
    ~EventRecorder() { Tracker::RemoveEventTrackedListener(m_id); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.Text());
        return out;
    }

    std::vector<RecordedEvent> events;

private:
    std::function<void(std::string_view)> m_beforeEach;
    Tracker::ListenerId m_id = 0;
};

/// Messages of one level with the module's header removed.
inline std::vector<std::string> Bodies(const engine::CaptureLog& cap, engine::LogLevel level) {
    const std::string header(TModules::Analytics::AnalyticsDebug::HEADER);
    std::vector<std::string> out;
    for (std::string m : cap.Messages(level)) {
        if (m.rfind(header, 0) == 0) m.erase(0, header.size());
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace analyticstest
