/*
 * Tests a dictionary that maps text keys to values of several kinds and keeps its entries in
 * insertion order. The first tests add, replace, remove and clear entries, comparing the key order
 * and lookups after each change. The next ones cover a single Value: the kind its constructor
 * picks, what its getters return for another kind, and its text form. The last two send
 * dictionaries through JSON, where the spelling of a number decides the kind it is read back as.
 */
#include "engine/serial/ValueDictionary.h"

#include "engine/log/Log.h"
#include "engine/serial/JsonSerializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Value;
using engine::ValueDictionary;
using engine::ValueKind;

// Gathers keys by iterating, so comparing the result checks order as well as content.
std::vector<std::string> Keys(const ValueDictionary& d) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : d) keys.push_back(key);
    return keys;
}

TEST(ValueDictionaryTest, KeepsInsertionOrder) {
    ValueDictionary d;
    EXPECT_TRUE(d.Add("level", 3));
    EXPECT_TRUE(d.Add("attempt", "first"));
    EXPECT_TRUE(d.Add("boosters", true));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"level", "attempt", "boosters"}));
    EXPECT_EQ(d.Count(), 3u);
    ASSERT_NE(d.TryGet("attempt"), nullptr);
    EXPECT_EQ(d.TryGet("attempt")->Text(), "first");
    EXPECT_EQ(d.TryGet("missing"), nullptr);
    EXPECT_TRUE(d.Contains("boosters"));
    // Lookups are case-sensitive.
    EXPECT_FALSE(d.Contains("Boosters"));
}

TEST(ValueDictionaryTest, DuplicateAddIsRefusedLoggedAndKeepsTheOldValue) {
    // The capture must exist before the refused Add, or its error message would not be collected.
    engine::CaptureLog cap;
    ValueDictionary d;
    ASSERT_TRUE(d.Add("score", 10));
    EXPECT_FALSE(d.Add("score", 20));
    EXPECT_EQ(d.TryGet("score")->Int32(), 10);
    EXPECT_EQ(d.Count(), 1u);
    // Exactly one error is expected: the first Add succeeds silently, and the refused one logs a
    // message that quotes the key.
    auto errors = cap.Messages(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'score'"), std::string::npos) << errors[0];
}

TEST(ValueDictionaryTest, SetReplacesInPlaceOrAppends) {
    ValueDictionary d{{"a", 1}, {"b", 2}, {"c", 3}};
    // Replacing may change the kind, here from Int32 to Text, while the entry keeps its second
    // place. A key not yet present goes to the end.
    d.Set("b", "two");
    d.Set("d", 4.5);
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(d.TryGet("b")->Kind(), ValueKind::Text);
    EXPECT_EQ(d.TryGet("b")->Text(), "two");
    EXPECT_EQ(d.TryGet("d")->Double(), 4.5);
}

TEST(ValueDictionaryTest, RemoveKeepsTheOrderOfTheRest) {
    ValueDictionary d{{"a", 1}, {"b", 2}, {"c", 3}};
    EXPECT_TRUE(d.Remove("a"));
    EXPECT_FALSE(d.Remove("a"));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"b", "c"}));
    // A removed key counts as new, so it goes to the end instead of its old first place. The
    // lookup after it checks that positions are still right once the other entries have moved up.
    EXPECT_TRUE(d.Add("a", 9));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(d.TryGet("a")->Int32(), 9);
}

TEST(ValueDictionaryTest, ClearKeepsCapacityForReuse) {
    ValueDictionary d;
    d.Reserve(8);
    for (const char* key : {"one", "two", "three", "four", "five"}) d.Add(key, key);
    // Read after the five adds, so the comparison at the end shows that neither Clear nor the
    // later adds changed the storage.
    size_t capacity = d.Capacity();
    ASSERT_GE(capacity, 8u);

    d.Clear();
    EXPECT_EQ(d.Count(), 0u);
    EXPECT_TRUE(d.begin() == d.end());
    EXPECT_FALSE(d.Contains("one"));
    EXPECT_EQ(d.TryGet("two"), nullptr);

    EXPECT_TRUE(d.Add("two", 2));  // a key from before the clear is new again
    EXPECT_TRUE(d.Add("six", 6));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"two", "six"}));
    // The value must be the new number, not the text "two" that was stored under this key before
    // the clear.
    EXPECT_EQ(d.TryGet("two")->Int32(), 2);
    EXPECT_EQ(d.Capacity(), capacity);
}

TEST(ValueDictionaryTest, ConstructorsPickTheKind) {
    struct Case {
        Value value;
        ValueKind kind;
    };
    // A string literal would convert to bool more readily than to std::string, so the Text row
    // guards against that overload being picked. An unsigned 7 becomes Int64 because its type
    // reaches 4294967295, beyond Int32, whereas uint16_t fits. int64_t and long long can be
    // distinct types, so both are listed.
    const Case cases[] = {
        {Value(), ValueKind::None},
        {Value("text"), ValueKind::Text},
        {Value(std::string("text")), ValueKind::Text},
        {Value(int16_t{-3}), ValueKind::Int32},
        {Value(uint16_t{65535}), ValueKind::Int32},
        {Value(7), ValueKind::Int32},
        {Value(7u), ValueKind::Int64},
        {Value(int64_t{7}), ValueKind::Int64},
        {Value(7LL), ValueKind::Int64},
        {Value(0.5f), ValueKind::Float},
        {Value(0.5), ValueKind::Double},
        {Value(false), ValueKind::Bool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::ValueKindName(c.kind)));
        EXPECT_EQ(c.value.Kind(), c.kind);
    }
    EXPECT_EQ(Value(7u).Int64(), 7);
}

TEST(ValueDictionaryTest, TypedGettersAnswerOnlyForTheirKind) {
    Value number(5);
    EXPECT_EQ(number.Int32(), 5);
    // The plain getters do not widen: asked for Int64, an Int32 value answers with the fallback.
    EXPECT_EQ(number.Int64(-1), -1);
    EXPECT_EQ(number.Text("fallback"), "fallback");
    EXPECT_EQ(number.TryGet<std::string>(), nullptr);
    ASSERT_NE(number.TryGet<int32_t>(), nullptr);
    EXPECT_EQ(*number.AsInteger(), 5);
    // AsInteger and AsNumber do convert between kinds, but without losing anything: an integer
    // widens to a double, 1.5 is not cut to 1, and the text "5" is not parsed.
    EXPECT_EQ(*number.AsNumber(), 5.0);
    EXPECT_FALSE(Value("5").AsNumber().has_value());
    EXPECT_FALSE(Value(1.5).AsInteger().has_value());
    EXPECT_EQ(*Value(0.25f).AsNumber(), 0.25);
    EXPECT_TRUE(Value().IsNone());
}

TEST(ValueDictionaryTest, TextForms) {
    struct Case {
        Value value;
        const char* text;
    };
    // Numbers use the fewest digits that read back as the same value in their own type, so 0.1f
    // gives "0.1" while 0.1 + 0.2 needs seventeen digits. Plain notation holds from 0.00001 up to
    // below 1e15; outside that range the exponent carries a sign and at least two digits, as in
    // 1E-06.
    const Case cases[] = {
        {Value(true), "True"},
        {Value(false), "False"},
        {Value(-7), "-7"},
        {Value(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
        {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Value(-0.5), "-0.5"},
        {Value(0.1f), "0.1"},
        {Value(0.1), "0.1"},
        {Value(1.0f), "1"},
        {Value(100.0), "100"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(1.5e10f), "15000000000"},
        {Value(123456789012345.0), "123456789012345"},
        {Value(1e15), "1E+15"},
        {Value(0.00001), "0.00001"},
        {Value(0.000001), "1E-06"},
        {Value(1e-7f), "1E-07"},
        {Value(3.4028235e38f), "3.4028235E+38"},
        {Value(-1.25e-300), "-1.25E-300"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Value(-std::numeric_limits<float>::infinity()), "-Infinity"},
        {Value("as is"), "as is"},
        {Value(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::ToText(c.value), c.text);
    }
}

TEST(ValueDictionaryTest, JsonKeepsOrderAndNativeTypes) {
    ValueDictionary d;
    d.Add("s", "x");
    d.Add("i", 1);
    d.Add("big", std::numeric_limits<int64_t>::max());
    d.Add("f", 0.1f);
    d.Add("d", 0.25);
    d.Add("b", true);
    d.Add("n", Value());
    std::string text = engine::Json::ToJson(d);
    EXPECT_EQ(text, R"({"s":"x","i":1,"big":9223372036854775807,"f":0.1,"d":0.25,"b":true,"n":null})");

    ValueDictionary back;
    // Parsing must replace the old content; if it merged, "stale" would show up in the key
    // comparison.
    back.Add("stale", 1);
    std::string error;
    // The added blank checks that trailing white space after the closing brace is accepted.
    ASSERT_TRUE(engine::Json::FromJson(text + " ", back, &error)) << error;
    EXPECT_EQ(Keys(back), Keys(d));
    const std::pair<const char*, ValueKind> kinds[] = {
        {"s", ValueKind::Text},   {"i", ValueKind::Int32}, {"big", ValueKind::Int64}, {"f", ValueKind::Double},
        {"d", ValueKind::Double}, {"b", ValueKind::Bool},  {"n", ValueKind::None},
    };
    for (auto [key, kind] : kinds) {
        SCOPED_TRACE(key);
        EXPECT_EQ(back.TryGet(key)->Kind(), kind);
    }
    // JSON does not record that this was a float. It was written as 0.1 and is read as the double
    // nearest to 0.1, not as the widened float, which is about 0.100000001.
    EXPECT_EQ(back.TryGet("f")->Double(), 0.1);
    EXPECT_EQ(back.TryGet("big")->Int64(), std::numeric_limits<int64_t>::max());
}

TEST(ValueDictionaryTest, JsonIntegersPickTheNarrowestKindThatFits) {
    struct Case {
        const char* json;
        ValueKind kind;
    };
    // The first four rows sit on either side of the Int32 limits. A decimal point or an exponent
    // makes a Double even when the value is whole, so 3.0 and 1e2 do not become integers.
    const Case cases[] = {
        {R"({"v":2147483647})", ValueKind::Int32},  {R"({"v":-2147483648})", ValueKind::Int32},
        {R"({"v":2147483648})", ValueKind::Int64},  {R"({"v":-2147483649})", ValueKind::Int64},
        {R"({"v":3.0})", ValueKind::Double},        {R"({"v":1e2})", ValueKind::Double},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ValueDictionary d;
        std::string error;
        ASSERT_TRUE(engine::Json::FromJson(c.json, d, &error)) << error;
        EXPECT_EQ(d.TryGet("v")->Kind(), c.kind);
    }
}

}  // namespace
