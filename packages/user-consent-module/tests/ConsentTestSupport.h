#pragma once
// What the consent tests share: a headless engine with a manual clock, an in-memory store, one
// empty scene, test popup templates, and a recorder of the events trackers raise.
#include "UserConsentTestAccess.h"

#include "engine/app/Engine.h"
#include "engine/app/StoreService.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"
#include "packages/user-consent-debug/UserConsentDebug.h"
#include "packages/user-consent-module/Runtime/Scripts/AUserConsentPopup.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace consenttest {

using TModules::UserConsent::AUserConsentPopup;
using TModules::UserConsent::EConsent;

/// The popup the test templates build; the tests answer it by calling Close.
class TestPopup : public AUserConsentPopup {
    ENGINE_COMPONENT(TestPopup)
};

/// Registers "TestCanvas", "TestLegalTerms" and "TestPersonalizedAds", the names the test settings use.
inline void RegisterTestTemplates() {
    using TModules::UserConsent::UserConsentTemplates;
    UserConsentTemplates::RegisterCanvas("TestCanvas", [](engine::Scene& scene) { return scene.CreateGameObject("TestCanvas"); });
    for (const char* name : {"TestLegalTerms", "TestPersonalizedAds"}) {
        UserConsentTemplates::RegisterPopup(name, [name](engine::GameObject& canvas) -> AUserConsentPopup* {
            return canvas.CreateChild(name)->AddComponent<TestPopup>();
        });
    }
}

/// Messages of one level with the consent header removed (others as they are).
inline std::vector<std::string> Bodies(const engine::CaptureLog& cap, engine::LogLevel level) {
    const std::string header(TModules::UserConsent::UserConsentDebug::HEADER);
    std::vector<std::string> out;
    for (std::string m : cap.Messages(level)) {
        if (m.rfind(header, 0) == 0) m.erase(0, header.size());
        out.push_back(std::move(m));
    }
    return out;
}

struct ConsentFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    engine::KeyValueStore* store = nullptr;
    std::unique_ptr<engine::Resources> resources;
    engine::Scene* scene = nullptr;

    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();
        eng = std::make_unique<engine::Engine>();
        store = &engine::InstallStore(*eng, engine::KeyValueStore::InMemory());
        TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(store);
        eng->scenes().Register("Test", [](engine::Scene&) {});
        eng->scenes().LoadSceneNow("Test");
        scene = eng->scenes().active();
        RegisterTestTemplates();
    }
    void TearDown() override {
        eng.reset();  // the module's objects go with their engine
        TModules::UserConsent::UserConsentModuleTestAccess::Reset();
        TModules::Analytics::AScriptableTracker<>::SetKeyValueStore(nullptr);
        resources.reset();
        engine::Log::SetConsoleEnabled(true);
    }

    /// A database over tests/assets/<folder>, handed to the module.
    void UseAssets(const std::string& folder) {
        resources = std::make_unique<engine::Resources>(std::string(USER_CONSENT_TEST_ASSETS) + "/" + folder);
        TModules::UserConsent::UserConsentModule::SetResources(resources.get());
    }

    /// Steps frames until the task has finished (at most `frames`); true when it has.
    template <class T>
    bool StepUntilDone(const engine::Task<T>& task, int frames = 30) {
        for (int i = 0; i < frames && !task.IsCompleted(); ++i) eng->Step();
        return task.IsCompleted();
    }

    /// The popups on screen now, in scene order.
    std::vector<TestPopup*> OpenPopups() const { return eng->FindObjectsOfType<TestPopup>(); }
    /// Closes the only open popup with the answer.
    void Answer(EConsent answer) {
        std::vector<TestPopup*> open = OpenPopups();
        ASSERT_EQ(open.size(), 1u) << "one popup should be open";
        open[0]->Close(answer);
    }
    /// The canvas copy, active or not, until it is destroyed.
    engine::GameObject* ConsentCanvas() const { return scene->FindRoot("User Consent Canvas"); }
};

/// Listens to every tracker's events for its lifetime, copying each event's data.
class EventRecorder {
public:
    using Tracker = TModules::Analytics::AScriptableTracker<>;
    struct Event {
        std::string name;
        std::optional<engine::ValueDictionary> data;
        TModules::Analytics::ETrackingEndpoint endPoint;
        /// "NAME key=value ..." in the data's order.
        std::string Text() const {
            std::string text = name;
            if (data)
                for (const auto& entry : *data) text += " " + entry.key + "=" + engine::ToText(entry.value);
            return text;
        }
    };

    explicit EventRecorder(std::function<void(const Event&)> onEach = {}) : m_onEach(std::move(onEach)) {
        m_id = Tracker::AddEventTrackedListener(
            [this](std::string_view name, const engine::ValueDictionary* data, TModules::Analytics::ETrackingEndpoint to) {
                events.push_back({std::string(name), data ? std::optional(*data) : std::nullopt, to});
                if (m_onEach) m_onEach(events.back());
            });
    }
    ~EventRecorder() { Tracker::RemoveEventTrackedListener(m_id); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.Text());
        return out;
    }
    std::vector<Event> events;

private:
    std::function<void(const Event&)> m_onEach;
    Tracker::ListenerId m_id = 0;
};

}  // namespace consenttest
