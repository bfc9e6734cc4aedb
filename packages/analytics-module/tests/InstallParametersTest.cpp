/*
 * Checks how install attribution is kept, turned into event entries and used to hold back sending.
 * Each record test loads InstallParameters through the fixture's store, feeds it an attribution or
 * a timeout, and compares the entries it adds to a dictionary with the exact JSON or text
 * expected. Calling Load again on the same store stands for the next run, so persistence is tested
 * without restarting anything. Code waiting for permission to send resumes in the frame loop,
 * which is why tests call eng.Step() before they expect a waiter to have finished.
 */
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"

#include "AnalyticsTestSupport.h"
#include "packages/analytics-module/Runtime/Core/TaskCompletionSource.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using engine::Value;
using TModules::Analytics::AdjustAttribution;
using TModules::Analytics::InstallParameters;
using TModules::Analytics::OptionalText;
using TModules::Analytics::TaskCanceledException;
using TModules::Analytics::TaskCompletionSource;
using TModules::Analytics::UserDataLoader;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Conversion data has a store key of its own, apart from PLAYER_PREFS_KEY. The tests write this
// key but expect InstallParameters to leave its text as it was.
constexpr const char* kConversionKey = "Analytics_Conversion_Data";

// The baseline for the entry counts below: eight text fields per copy, written as init and act,
// make 16 entries, and five simulated conversion entries bring the total to 21. Changing a field
// here changes the expected lists in several tests.
AdjustAttribution Instagram() {
    AdjustAttribution a;
    a.adid = "adid-1";
    a.network = "Instagram Installs";
    a.adgroup = "group-A";
    a.campaign = "spring";
    a.creative = "video-3";
    a.trackerName = "tracker-name";
    a.trackerToken = "abc123";
    return a;  // no click label, no cost
}

// Takes its argument by value, so the caller's attribution keeps its lack of cost. An amount of
// 0.0 still counts as a cost, because setting it at all is what matters.
AdjustAttribution WithCost(AdjustAttribution a, double amount) {
    a.costType = "CPI";
    a.costAmount = amount;
    a.costCurrency = "USD";
    return a;
}

/// "key=value" per entry, "key=(none)" for an absent value, from entry `from` on.
std::vector<std::string> Entries(const engine::ValueDictionary& d, size_t from = 0) {
    std::vector<std::string> out;
    size_t i = 0;
    for (const auto& e : d) {
        // The counter advances on skipped entries too, so `from` is a position in the dictionary.
        // With from = 16, the init and act entries of an attribution without cost are passed over
        // and the conversion entries remain.
        if (i++ < from) continue;
        out.push_back(e.key + "=" + (e.value.IsNone() ? std::string("(none)") : engine::ToText(e.value)));
    }
    return out;
}

// Load goes to the store on every call, so two records loaded in one test share nothing but what
// was saved.
struct InstallParametersTest : analyticstest::AnalyticsFixture {
    std::shared_ptr<InstallParameters> Load() {
        return UserDataLoader::Load<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
    }
    // Expects Populate to report success, which it does even when it adds nothing. A test that
    // wants a key clash has to call Populate itself, since this helper starts from an empty
    // dictionary.
    static engine::ValueDictionary Populated(const InstallParameters& p) {
        engine::ValueDictionary d;
        EXPECT_TRUE(p.Populate(d));
        return d;
    }
};

// Loading with an empty store also writes the blank record, so the JSON is there before any Save
// call. Absent texts are stored as "", while m_suffix already tells the init copy from the act
// copy. The exact text pins member names and order, on which records already stored by players
// depend.
TEST_F(InstallParametersTest, ANewRecordWaitsAndAddsNothing) {
    auto p = Load();
    EXPECT_FALSE(p->haveBeenReceived());
    EXPECT_FALSE(p->canBeSent());
    EXPECT_FALSE(p->waitUntilCanBeSent().IsCompleted());
    EXPECT_TRUE(Populated(*p).Empty());
    EXPECT_EQ(store->GetString(InstallParameters::PLAYER_PREFS_KEY),
              R"({"playerPrefsKey":"Analytics_InstallParameters",)"
              R"("m_adjustInit":{"adid":"","network":"","adgroup":"","campaign":"","creative":"","clickLabel":"",)"
              R"("trackerName":"","trackerToken":"","costType":"","costAmount":0.0,"costCurrency":"","m_suffix":"init",)"
              R"("m_haveCost":false},)"
              R"("m_adjustAct":{"adid":"","network":"","adgroup":"","campaign":"","creative":"","clickLabel":"",)"
              R"("trackerName":"","trackerToken":"","costType":"","costAmount":0.0,"costCurrency":"","m_suffix":"act",)"
              R"("m_haveCost":false},)"
              R"("m_appsFlyerConversionData":{"m_keys":[],"m_values":[],"exists":false},"m_haveBeenReceived":false})");
}

TEST_F(InstallParametersTest, TheFirstAttributionAddsInitActAndSimulatedConversionEntries) {
    auto p = Load();
    // Taken before the attribution arrives, so this task has really been suspended and shows when
    // a waiter is resumed.
    auto waiting = p->waitUntilCanBeSent();
    p->UpdateWithAdjustAttribution(Instagram());

    EXPECT_TRUE(p->haveBeenReceived());
    EXPECT_TRUE(p->canBeSent());
    // Order matters as well as content: init, act, then the simulated conversion entries. The
    // simulated ones are derived from the attribution: "Instagram Installs" becomes media_source
    // "Facebook Ads", and adgroup "group-A" feeds both af_siteid and adset. The missing click
    // label still gets an entry, with an empty value.
    const engine::ValueDictionary expected{
        {"adjust_adid_init", "adid-1"},          {"adjust_network_init", "Instagram Installs"},
        {"adjust_adgroup_init", "group-A"},      {"adjust_campaign_init", "spring"},
        {"adjust_creative_init", "video-3"},     {"adjust_clickLabel_init", Value()},
        {"adjust_trackerName_init", "tracker-name"}, {"adjust_trackerToken_init", "abc123"},
        {"adjust_adid_act", "adid-1"},           {"adjust_network_act", "Instagram Installs"},
        {"adjust_adgroup_act", "group-A"},       {"adjust_campaign_act", "spring"},
        {"adjust_creative_act", "video-3"},      {"adjust_clickLabel_act", Value()},
        {"adjust_trackerName_act", "tracker-name"}, {"adjust_trackerToken_act", "abc123"},
        {"media_source", "Facebook Ads"},        {"campaign", "spring"},
        {"af_siteid", "group-A"},                {"adset", "group-A"},
        {"af_ad", "video-3"},
    };
    const engine::ValueDictionary got = Populated(*p);
    EXPECT_EQ(got.Count(), 21u);
    EXPECT_THAT(Entries(got), ElementsAreArray(Entries(expected)));
    EXPECT_TRUE(got == expected);

    // A key the event has already keeps its value, and the entries after it still go in.
    engine::ValueDictionary shared{{"campaign", "from-the-game"}, {"adjust_network_init", "kept"}};
    {
        engine::CaptureLog cap;
        // Two of the 21 keys are taken beforehand, so 19 are added and the count ends at 21. The
        // false result reports the clash; it does not mean that populating stopped.
        EXPECT_FALSE(p->Populate(shared));
    }
    EXPECT_EQ(shared.Count(), 21u);
    EXPECT_EQ(*shared.TryGet("campaign"), Value("from-the-game"));
    EXPECT_EQ(*shared.TryGet("adjust_network_init"), Value("kept"));
    EXPECT_EQ(*shared.TryGet("af_ad"), Value("video-3"));
    EXPECT_EQ(*shared.TryGet("adjust_trackerToken_act"), Value("abc123"));

    // No Save call comes before this, so UpdateWithAdjustAttribution itself must write the record.
    // Otherwise an attribution would be lost if the process ended soon after.
    EXPECT_EQ(store->GetString(InstallParameters::PLAYER_PREFS_KEY), p->ToJson()) << "saved at once";
    EXPECT_FALSE(waiting.IsCompleted()) << "a waiter resumes in the frame loop";
    eng.Step();
    EXPECT_TRUE(waiting.IsCompleted());
}

// An amount adds three entries to each copy, so the total goes from 21 to 27. Zero is tested
// separately because a check for a non-zero amount would drop it.
TEST_F(InstallParametersTest, CostEntriesAppearForBothCopiesOnlyWhenTheAttributionHasAnAmount) {
    struct Case {
        const char* what;
        AdjustAttribution attribution;
        std::vector<std::string> costEntries;
    };
    const Case cases[] = {
        {"no cost", Instagram(), {}},
        {"a cost",
         WithCost(Instagram(), 0.25),
         {"adjust_costType_init=CPI", "adjust_costAmount_init=0.25", "adjust_costCurrency_init=USD",
          "adjust_costType_act=CPI", "adjust_costAmount_act=0.25", "adjust_costCurrency_act=USD"}},
        {"a cost of zero is still a cost",
         WithCost(Instagram(), 0.0),
         {"adjust_costType_init=CPI", "adjust_costAmount_init=0", "adjust_costCurrency_init=USD",
          "adjust_costType_act=CPI", "adjust_costAmount_act=0", "adjust_costCurrency_act=USD"}},
    };
    for (const Case& c : cases) {
        // Without this, Load would bring back the previous case's record, whose init copy no
        // longer changes, and the new cost would show up under act alone.
        store->DeleteAll();
        auto p = Load();
        p->UpdateWithAdjustAttribution(c.attribution);
        const engine::ValueDictionary d = Populated(*p);
        std::vector<std::string> cost;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        for (const std::string& e : Entries(d))
            if (e.rfind("adjust_cost", 0) == 0) cost.push_back(e);
        EXPECT_THAT(cost, ElementsAreArray(c.costEntries)) << c.what;
        EXPECT_EQ(d.Count(), 21u + c.costEntries.size()) << c.what;
        if (!c.costEntries.empty()) {
            // The text form of 0.0 is "0", which would look the same for an integer, so the
            // value's kind is checked as well.
            EXPECT_EQ(d.TryGet("adjust_costAmount_act")->Kind(), engine::ValueKind::Double) << c.what;
            // The cost entries follow the tracker token of their copy.
            EXPECT_EQ(Entries(d)[8], "adjust_costType_init=CPI") << c.what;
        }
    }
}

TEST_F(InstallParametersTest, ALaterAttributionChangesOnlyTheActEntries) {
    auto p = Load();
    p->UpdateWithAdjustAttribution(Instagram());
    const engine::ValueDictionary before = Populated(*p);

    // Creative and the tracker fields are left unset on purpose: the new attribution has to
    // replace the whole act copy, not merge into it, so adjust_creative_act must become empty
    // instead of keeping "video-3".
    AdjustAttribution second;
    second.adid = "adid-1";
    second.network = "Google Ads Video";
    second.campaign = "summer";
    second.adgroup = "group-B";
    p->UpdateWithAdjustAttribution(second);
    const engine::ValueDictionary after = Populated(*p);

    ASSERT_EQ(after.Count(), before.Count());
    for (const auto& e : after) {
        // The size test comes first because size() - 4 is unsigned and would wrap around for a
        // shorter key.
        const bool act = e.key.size() > 4 && e.key.compare(e.key.size() - 4, 4, "_act") == 0;
        if (!act) {
            EXPECT_TRUE(*before.TryGet(e.key) == e.value) << e.key;
        }
    }
    EXPECT_EQ(engine::ToText(*after.TryGet("adjust_network_act")), "Google Ads Video");
    EXPECT_TRUE(after.TryGet("adjust_creative_act")->IsNone());
    // The simulated conversion entries follow the init copy. The act network is now "Google Ads
    // Video", yet media_source and campaign still describe the first attribution.
    EXPECT_EQ(engine::ToText(*after.TryGet("media_source")), "Facebook Ads");
    EXPECT_EQ(engine::ToText(*after.TryGet("campaign")), "spring");
}

// Names without a mapping pass through unchanged, and so does an absent name. A different case or
// a trailing space is enough to miss the mapping, as the "instagram installs" and "Instagram
// Installs " rows show.
TEST_F(InstallParametersTest, NetworkNamesSimplifyByExactNameOnly) {
    using Simplifier = InstallParameters::FromAdjust::NetworkNameSimplifier;
    struct Case {
        OptionalText network;
        OptionalText simplified;
    };
    const Case cases[] = {
        {"Instagram Installs", "Facebook Ads"},
        {"Off-Facebook Installs", "Facebook Ads"},
        {"Google Ads ACI", "googleadwords_int"},
        {"Google Ads Pre-registration", "googleadwords_int"},
        {"Snapchat Audience Network", "snapchat_int"},
        {"Twitter Installs", "Twitter"},
        {"Unity Ads", "Unity Ads"},
        {"instagram installs", "instagram installs"},
        {"Instagram Installs ", "Instagram Installs "},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Simplifier::Simplify(c.network), c.simplified) << c.network.value_or("(none)");
}

TEST_F(InstallParametersTest, StoredConversionDataReplacesTheSimulatedEntries) {
    // What the Instagram attribution yields when no stored conversion data is used; the cases
    // below that fall back to simulation expect exactly these.
    const std::vector<std::string> simulated{"media_source=Facebook Ads", "campaign=spring", "af_siteid=group-A",
                                             "adset=group-A", "af_ad=video-3"};
    struct Case {
        const char* stored;
        std::vector<std::string> conversionEntries;
        bool unreadable = false;
    };
    // Data counts as existing unless "exists" is false, so empty lists, or lists of unequal
    // length, give no entries and still suppress the simulated ones. Older member names are
    // accepted for keys and values independently. A stored null marker becomes an empty value.
    // Blank text falls back quietly, whereas broken JSON or a string in place of a list falls back
    // with an error in the log.
    const Case cases[] = {
        {R"({"m_keys":["af_status","media_source"],"m_values":["Non-organic","__ANALYTICS_MODULE_NULL_VALUE"]})",
         {"af_status=Non-organic", "media_source=(none)"}},
        {R"({"cachedConversionDataKeys":["af_status"],"m_cachedConversionDataValues":["Organic"]})", {"af_status=Organic"}},
        {R"({"m_cachedConversionDataKeys":["a"],"cachedConversionDataValues":["1"],"exists":true})", {"a=1"}},
        {R"({"m_keys":["a","b"],"m_values":["1"]})", {}},
        {R"({"m_keys":[],"m_values":[]})", {}},
        {R"({"m_keys":["a"],"m_values":["1"],"exists":false})", simulated},
        {"  \n ", simulated},
        {"{not json", simulated, true},
        {R"({"m_keys":"af_status"})", simulated, true},
    };
    for (const Case& c : cases) {
        store->DeleteAll();
        store->SetString(kConversionKey, c.stored);
        engine::CaptureLog cap;
        auto p = Load();
        p->UpdateWithAdjustAttribution(Instagram());
        EXPECT_THAT(Entries(Populated(*p), 16), ElementsAreArray(c.conversionEntries)) << c.stored;
        EXPECT_EQ(cap.Contains(LogLevel::Error, "Analytics_Conversion_Data"), c.unreadable) << c.stored;
        EXPECT_EQ(store->GetString(kConversionKey), c.stored) << "the old key is only read";
    }
}

TEST_F(InstallParametersTest, AReturningPlayerCanSendAtOnceAndKeepsWhatWasStored) {
    // Written by an earlier release: conversion data under its older member names.
    const std::string stored =
        R"({"playerPrefsKey":"Analytics_InstallParameters",)"
        R"("m_adjustInit":{"adid":"adid-1","network":"Instagram Installs","adgroup":"group-A","campaign":"spring",)"
        R"("creative":"video-3","clickLabel":"","trackerName":"tracker-name","trackerToken":"abc123","costType":"CPI",)"
        R"("costAmount":0.25,"costCurrency":"USD","m_suffix":"init","m_haveCost":true},)"
        R"("m_adjustAct":{"adid":"adid-1","network":"Snapchat Installs","adgroup":"group-C","campaign":"autumn",)"
        R"("creative":"still-1","clickLabel":"","trackerName":"other","trackerToken":"def456","costType":"",)"
        R"("costAmount":0.0,"costCurrency":"","m_suffix":"act","m_haveCost":false},)"
        R"("m_appsFlyerConversionData":{"cachedConversionDataKeys":["af_status"],)"
        R"("cachedConversionDataValues":["Non-organic"],"exists":true},"m_haveBeenReceived":true})";
    store->SetString(InstallParameters::PLAYER_PREFS_KEY, stored);

    auto p = Load();
    EXPECT_TRUE(p->haveBeenReceived());
    EXPECT_TRUE(p->canBeSent());
    EXPECT_TRUE(p->waitUntilCanBeSent().IsCompleted());
    const auto entries = Entries(Populated(*p));
    // Eight init fields, three init cost fields, eight act fields without cost, and one conversion
    // entry. That puts the init cost amount at index 9 and the act network at 12, after adid at
    // 11. The stored conversion data exists, so no simulated entries follow.
    ASSERT_EQ(entries.size(), 8u + 3u + 8u + 1u);
    EXPECT_EQ(entries[9], "adjust_costAmount_init=0.25");
    EXPECT_EQ(entries[12], "adjust_network_act=Snapchat Installs");
    EXPECT_EQ(entries.back(), "af_status=Non-organic");

    // Saved again, the conversion data takes its current member names; nothing else changes.
    p->Save();
    std::string current = stored;
    // Each old name occurs once in the stored text, so replacing the first match is enough to
    // build the expected JSON.
    current.replace(current.find("cachedConversionDataKeys"), std::string("cachedConversionDataKeys").size(), "m_keys");
    current.replace(current.find("cachedConversionDataValues"), std::string("cachedConversionDataValues").size(),
                    "m_values");
    EXPECT_EQ(store->GetString(InstallParameters::PLAYER_PREFS_KEY), current);
    // The rewritten record must load back to the same text, which shows that the current names are
    // read as well as written.
    EXPECT_EQ(Load()->ToJson(), current);
}

TEST_F(InstallParametersTest, GivingUpReleasesSendingWithoutAttributionUntilOneArrives) {
    auto p = Load();
    auto waiting = p->waitUntilCanBeSent();
    engine::CaptureLog cap;
    p->Timeout();
    // A second timeout must change nothing and log nothing; the check for an empty error list
    // further down covers it.
    p->Timeout();
    EXPECT_TRUE(p->canBeSent());
    EXPECT_FALSE(p->haveBeenReceived());
    EXPECT_TRUE(Populated(*p).Empty());
    eng.Step();
    EXPECT_TRUE(waiting.IsCompleted());
    EXPECT_FALSE(waiting.IsFaulted());

    // Giving up opens sending but does not close the record: a late attribution is still accepted
    // and gives the full 21 entries.
    p->UpdateWithAdjustAttribution(Instagram());
    EXPECT_TRUE(p->haveBeenReceived());
    EXPECT_EQ(Populated(*p).Count(), 21u);
    EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());

    // Giving up is not remembered: the next run waits again, unless an attribution was received.
    auto nextRun = Load();
    EXPECT_TRUE(nextRun->canBeSent());
    // Removes the received attribution, leaving a record that has seen nothing but a timeout for
    // the last check.
    store->DeleteAll();
    auto freshRun = Load();
    freshRun->Timeout();
    EXPECT_FALSE(Load()->canBeSent());
}

// SetCompleted on an ended task returns false and logs an error, while TrySetCompleted returns
// false silently, so exactly one message is expected from the two calls. A task asked for after
// completion is already complete. A cancel reaches its waiter as a TaskCanceledException, once a
// frame has run.
TEST_F(InstallParametersTest, TheCompletionEndsOnceAndACancelFailsItsWaiters) {
    TaskCompletionSource done;
    EXPECT_TRUE(done.SetCompleted());
    engine::CaptureLog cap;
    EXPECT_FALSE(done.SetCompleted());
    EXPECT_FALSE(done.TrySetCompleted());
    EXPECT_THAT(Bodies(cap, LogLevel::Error), ElementsAre("TaskCompletionSource.SetCompleted: the task has already ended; nothing changed"));
    EXPECT_TRUE(done.task().IsCompleted());

    TaskCompletionSource canceled;
    auto waiting = canceled.task();
    EXPECT_TRUE(canceled.SetCanceled());
    eng.Step();
    ASSERT_TRUE(waiting.IsFaulted());
    EXPECT_THROW(std::rethrow_exception(waiting.Exception()), TaskCanceledException);
}

}  // namespace
