/*
 * Runs UserDataLoader::Load against the fixture's store and checks both the returned record and
 * what the store and log hold afterwards. An empty store gives a new saved record, valid text
 * comes back unchanged, and text that is invalid or cannot be parsed is replaced by a new record
 * while the old text stays under DamagedKey. Several tests load twice, since the second load shows
 * where the first record's Save wrote. The last test covers the list wrapper on its own, without
 * the store.
 */
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include "AnalyticsTestSupport.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"
#include "packages/analytics-module/Runtime/Core/UserData/JsonListUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using TModules::Analytics::AnalyticsUserData;
using TModules::Analytics::JsonListUtility;
using TModules::Analytics::UserDataLoader;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The same text is spelled out in the expected JSON prefix, the log messages and the damaged-key
// warning below, so a change here has to be made there too.
constexpr const char* kKey = "AnalyticsModule_User_Data";

struct UserDataLoaderTest : analyticstest::AnalyticsFixture {
    /// The text of a valid stored record with a few fields changed from a new one.
    std::string StoredRecordText(int sessionCount) {
        AnalyticsUserData d;
        d.InitializeUserData();
        // This record does not pass through Load, so its key is filled in by hand. The serialized
        // text then opens with the same key member as a saved one.
        d.playerPrefsKey = kKey;
        // The session count and the cleared new-user flag differ from a fresh record (0 and true),
        // which lets a test tell a returned record from a replaced one.
        d.sessionCount = sessionCount;
        d.isNewUser = false;
        return d.ToJson();
    }
};

TEST_F(UserDataLoaderTest, AFirstStartWithAnEmptyStoreCreatesAndSavesANewRecord) {
    engine::CaptureLog cap;
    auto d = UserDataLoader::Load<AnalyticsUserData>(*store, kKey);

    EXPECT_TRUE(d->isNewUser);
    EXPECT_EQ(d->sessionCount, 0);
    // Holds only while new records are dated 10 March 2024; the cohort year test expects 2024 for
    // the same reason.
    EXPECT_EQ(d->cohortDay, "2024-03-10");
    EXPECT_EQ(d->playerPrefsKey, kKey);
    const std::string saved = store->GetString(kKey);
    EXPECT_THAT(saved, StartsWith(R"({"playerPrefsKey":"AnalyticsModule_User_Data",)"));
    EXPECT_EQ(saved, d->ToJson());
    EXPECT_TRUE(Bodies(cap, LogLevel::Error).empty());
    // Stops the test here when no message came, because the next line indexes the first one.
    ASSERT_EQ(Bodies(cap, LogLevel::Info).size(), 1u);
    EXPECT_THAT(Bodies(cap, LogLevel::Info)[0], StartsWith("Creating new user (AnalyticsModule_User_Data)\n[UserData] "));
}

TEST_F(UserDataLoaderTest, AStoredValidRecordIsReturnedAsStoredAndBoundToTheStore) {
    const std::string text = StoredRecordText(4);
    store->SetString(kKey, text);
    engine::CaptureLog cap;
    auto d = UserDataLoader::Load<AnalyticsUserData>(*store, kKey);

    EXPECT_EQ(d->sessionCount, 4);
    EXPECT_FALSE(d->isNewUser);
    // Comparing the whole text shows that loading alters no serialized field, the session count
    // included.
    EXPECT_EQ(d->ToJson(), text);
    EXPECT_FALSE(cap.Contains("Creating new user"));

    d->sessionCount = 5;
    // Save takes no store or key, so the record must have kept both from Load; the reload then
    // sees 5 instead of 4.
    d->Save();
    EXPECT_EQ(UserDataLoader::Load<AnalyticsUserData>(*store, kKey)->sessionCount, 5);
}

TEST_F(UserDataLoaderTest, AStoredRecordWithCohortYearZeroIsReplacedAndItsTextKept) {
    // Loading from the empty store is a quick way to get a valid record already bound to it. Only
    // the year is then spoilt, and the 9 sessions mark the record as the old one.
    auto old = UserDataLoader::Load<AnalyticsUserData>(*store, kKey);
    old->cohortYearNumber = 0;
    old->sessionCount = 9;
    old->Save();
    // Must be read before the second Load, which overwrites this key with the new record.
    const std::string oldText = store->GetString(kKey);

    engine::CaptureLog cap;
    auto d = UserDataLoader::Load<AnalyticsUserData>(*store, kKey);

    const auto errors = Bodies(cap, LogLevel::Error);
    // An invalid record logs two errors in this order: the field that failed, then the loader's
    // report with the old data. Text that cannot be parsed logs a single, different error.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "cohortYearNumber is invalid");
    EXPECT_THAT(errors[1], StartsWith("Old user, but data is not valid!\nuserData: [UserData] "));
    EXPECT_EQ(d->cohortYearNumber, 2024);
    EXPECT_EQ(d->sessionCount, 0);
    EXPECT_TRUE(d->isNewUser);
    EXPECT_EQ(store->GetString(kKey), d->ToJson());
    EXPECT_EQ(store->GetString(UserDataLoader::DamagedKey(kKey)), oldText);
}

TEST_F(UserDataLoaderTest, UnreadableStoredTextGivesANewRecordAndIsKept) {
    // Covers text that is not JSON, a member of the wrong type, JSON that is not an object (null
    // and an array), and a fractional number that cohortDateTime does not accept.
    const char* const texts[] = {
        "not json at all",
        R"({"sessionCount":"three"})",
        "null",
        "[1,2]",
        R"({"playerPrefsKey":"AnalyticsModule_User_Data","cohortDateTime":1.5})",
    };
    for (const char* text : texts) {
        store->SetString(kKey, text);
        // A new capture for each text, so the exact match on one error does not count those of
        // earlier passes.
        engine::CaptureLog cap;
        auto d = UserDataLoader::Load<AnalyticsUserData>(*store, kKey);
        EXPECT_THAT(Bodies(cap, LogLevel::Error), ElementsAre("Old user, but serialization failed!")) << text;
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "AnalyticsModule_User_Data.damaged")) << text;
        EXPECT_TRUE(d->isNewUser) << text;
        EXPECT_EQ(store->GetString(kKey), d->ToJson()) << text;
        // The store is shared by all passes, so from the second one on this also shows that newly
        // damaged text replaces the text kept before.
        EXPECT_EQ(store->GetString(UserDataLoader::DamagedKey(kKey)), text);
    }
}

TEST_F(UserDataLoaderTest, ALoadedRecordSavesUnderTheKeyItWasLoadedFrom) {
    // Stored by hand without the key member, and once with a key naming somewhere else.
    for (const std::string& keyMember : {std::string(), std::string(R"("playerPrefsKey":"Elsewhere",)")}) {
        std::string text = StoredRecordText(2);
        // Cuts the opening brace, the key member and its comma, then puts back "{" plus the
        // replacement. The first pass leaves no key member, the second names Elsewhere. This works
        // only while playerPrefsKey is serialized first.
        text.replace(0, std::string(R"({"playerPrefsKey":"AnalyticsModule_User_Data",)").size(), "{" + keyMember);
        store->SetString(kKey, text);
        auto d = UserDataLoader::Load<AnalyticsUserData>(*store, kKey);
        ASSERT_EQ(d->sessionCount, 2) << text;
        d->sessionCount = 3;
        d->Save();
        // Had Save followed the key in the text, the 3 would be under "" or "Elsewhere" and this
        // load would still return 2.
        EXPECT_EQ(UserDataLoader::Load<AnalyticsUserData>(*store, kKey)->sessionCount, 3) << text;
        EXPECT_FALSE(store->HasKey("")) << text;
        EXPECT_FALSE(store->HasKey("Elsewhere")) << text;
    }
}

TEST(JsonListUtility, AListIsWrappedInAListMember) {
    const std::vector<std::string> names{"D3PROGRESSION_TOP_5", "D3PROGRESSION_TOP_20"};
    const std::string json = JsonListUtility::ToJson(names);
    EXPECT_EQ(json, R"({"list":["D3PROGRESSION_TOP_5","D3PROGRESSION_TOP_20"]})");
    EXPECT_EQ(JsonListUtility::FromJson<std::string>(json), names);
    EXPECT_EQ(JsonListUtility::ToJson(names, true), "{\n    \"list\": [\n        \"D3PROGRESSION_TOP_5\",\n"
                                                    "        \"D3PROGRESSION_TOP_20\"\n    ]\n}");

    // A missing list member reads as an empty list, while a member of the wrong type or broken
    // JSON gives nullopt. The error argument may be left out.
    EXPECT_EQ(JsonListUtility::FromJson<std::string>("{}"), std::vector<std::string>{});
    std::string error;
    EXPECT_EQ(JsonListUtility::FromJson<std::string>(R"({"list":"x"})", &error), std::nullopt);
    EXPECT_THAT(error, HasSubstr("list"));
    EXPECT_EQ(JsonListUtility::FromJson<int>("{broken"), std::nullopt);
}

}  // namespace
