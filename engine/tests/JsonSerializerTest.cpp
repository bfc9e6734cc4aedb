/*
 * Checks that structs become JSON text and come back through the one member list each of them
 * gives in Fields, which calls a visitor with a name and a reference for each member. The tests
 * pin the exact text, the exact error messages and the state of the target after a failed read.
 * They also cover the ways to adapt a type: enum names, former member names and custom adapters.
 * The anonymous namespace closes around each specialisation, because an engine template can't be
 * specialised inside it.
 */
#include "engine/serial/JsonSerializer.h"

#include "engine/core/Object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Has a name table below, so it is written by name. It can be read from a name or an integer.
enum class Difficulty { Easy, Normal, Hard };
// Has no name table, so it travels as a plain integer, checked against the range of uint8_t.
enum class Colour : uint8_t { Red = 1, Green = 2 };

}  // namespace

template <>
struct engine::EnumNames<Difficulty> {
    // A name that matches no entry is refused with a message that lists these names in this order.
    static constexpr std::pair<Difficulty, std::string_view> entries[] = {
        {Difficulty::Easy, "Easy"}, {Difficulty::Normal, "Normal"}, {Difficulty::Hard, "Hard"}};
};

namespace {

using engine::Json::FromJson;
using engine::Json::ToJson;

struct LevelData {
    int timeLeft = 60;
    float speed = 1.5f;
    std::string title = "Level";

    // Writing and reading share this list. Its order is the order in the text, and also the order
    // of reading, which decides which of several mismatches is reported.
    template <class V>
    void Fields(V& v) {
        v("timeLeft", timeLeft);
        v("speed", speed);
        v("title", title);
    }
    bool operator==(const LevelData&) const = default;
};

// Gathers the kinds of member the serializer handles, so that one round trip covers them together.
// The defaults matter: tests rely on them for members that the text leaves out.
struct Record {
    std::string name = "r";
    LevelData levelData;
    std::vector<int> scores;
    std::optional<double> best;
    std::map<std::string, int> counts;
    Difficulty difficulty = Difficulty::Normal;
    Colour colour = Colour::Red;
    bool enabled = true;
    engine::ValueDictionary extra;
    std::vector<LevelData> history;

    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("levelData", levelData);
        v("scores", scores);
        v("best", best);
        v("counts", counts);
        v("difficulty", difficulty);
        v("colour", colour);
        v("enabled", enabled);
        v("extra", extra);
        v("history", history);
    }
    bool operator==(const Record&) const = default;
};

TEST(JsonSerializerTest, WritesMembersInDeclarationOrderCompact) {
    Record r;
    // An empty optional is written as null, not left out. Difficulty appears by name and Colour as
    // a number.
    EXPECT_EQ(ToJson(r),
              R"({"name":"r","levelData":{"timeLeft":60,"speed":1.5,"title":"Level"},"scores":[],"best":null,)"
              R"("counts":{},"difficulty":"Normal","colour":1,"enabled":true,"extra":{},"history":[]})");
}

TEST(JsonSerializerTest, IndentedUsesFourSpaces) {
    LevelData level;
    EXPECT_EQ(ToJson(level, true), "{\n    \"timeLeft\": 60,\n    \"speed\": 1.5,\n    \"title\": \"Level\"\n}");
    EXPECT_EQ(ToJson(std::vector<int>{1}, true), "[\n    1\n]");
}

TEST(JsonSerializerTest, RoundTripsEveryMemberKind) {
    Record written;
    written.name = "ünïcode \"quoted\"";
    // 0.1 has no exact binary form, so this also checks that the float comes back bit for bit.
    written.levelData = {5, 0.1f, "Five"};
    written.scores = {3, -1, 7};
    written.best = 12.25;
    // A std::map sorts its keys, so "a" is written before "b" whatever the order here.
    written.counts = {{"b", 2}, {"a", 1}};
    written.difficulty = Difficulty::Hard;
    written.colour = Colour::Green;
    written.enabled = false;
    written.extra.Add("zeta", 1);
    written.extra.Add("alpha", "x");
    written.history = {{1, 2.0f, "one"}, {2, 3.5f, "two"}};

    std::string text = ToJson(written);
    Record read;
    std::string error;
    ASSERT_TRUE(FromJson(text, read, &error)) << error;
    EXPECT_EQ(read, written);
    // Writing again must give the same text, which also catches an order lost while reading.
    EXPECT_EQ(ToJson(read), text);
    // The dictionary keeps insertion order, not key order.
    EXPECT_NE(text.find(R"("extra":{"zeta":1,"alpha":"x"})"), std::string::npos) << text;
}

TEST(JsonSerializerTest, ReadingLeavesAbsentMembersAsTheyAre) {
    Record r;
    r.name = "kept";
    r.levelData.timeLeft = 99;
    r.scores = {4};
    std::string error;
    // A nested object is merged member by member: only speed changes, and timeLeft stays 99
    // instead of falling back to the default 60.
    ASSERT_TRUE(FromJson(R"({"levelData":{"speed":2.5}})", r, &error)) << error;
    EXPECT_EQ(r.name, "kept");
    EXPECT_EQ(r.levelData.timeLeft, 99);
    EXPECT_EQ(r.levelData.speed, 2.5f);
    EXPECT_EQ(r.levelData.title, "Level");
    EXPECT_EQ(r.scores, std::vector<int>{4});
}

TEST(JsonSerializerTest, ContainersAreReplacedWhole) {
    Record r;
    r.scores = {1, 2, 3};
    r.counts = {{"old", 1}};
    r.history = {{7, 7.0f, "seven"}};
    // Unlike nested objects, arrays and maps are not merged: the old scores, the key "old" and the
    // old history entry must all be gone.
    ASSERT_TRUE(FromJson(R"({"scores":[9],"counts":{"new":2},"history":[{"title":"fresh"}]})", r));
    EXPECT_EQ(r.scores, std::vector<int>{9});
    EXPECT_EQ(r.counts, (std::map<std::string, int>{{"new", 2}}));
    ASSERT_EQ(r.history.size(), 1u);
    // A fresh element: defaults for what the file leaves out, not the old element's values.
    EXPECT_EQ(r.history[0], (LevelData{60, 1.5f, "fresh"}));
}

TEST(JsonSerializerTest, UnknownMembersAreIgnored) {
    Record r;
    std::string error;
    // Unknown members are skipped at both levels, along with whatever values are nested in them.
    ASSERT_TRUE(FromJson(R"({"bogus":[1,{"x":2}],"levelData":{"nope":"n","timeLeft":3},"name":"x"})", r, &error))
        << error;
    EXPECT_EQ(r.name, "x");
    EXPECT_EQ(r.levelData.timeLeft, 3);
}

// Stands for an extra that the JSON code has no use for.
struct Tooltip {
    const char* text;
};

struct Renamed {
    int newName = 0;
    int other = 0;

    template <class V>
    void Fields(V& v) {
        // Extras follow the member reference. The JSON reader acts on former names and passes over
        // extras of other types.
        v("newName", newName, engine::FormerNames{"oldName", "older"});
        v("other", other, Tooltip{"visitors ignore extras they don't know"});
    }
};

// The choice follows the declaration and not the order in the text: first the current name, then
// the former names as listed.
TEST(JsonSerializerTest, FormerNamesAreAcceptedAndTheCurrentNameWins) {
    struct Case {
        const char* json;
        int expected;
    };
    const Case cases[] = {
        {R"({"oldName":1})", 1},
        {R"({"older":2})", 2},
        {R"({"newName":3,"oldName":1})", 3},
        {R"({"oldName":1,"newName":3})", 3},
        {R"({"older":2,"oldName":1})", 1},  // earlier former names come first
        {R"({"other":5})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Renamed r;
        std::string error;
        ASSERT_TRUE(FromJson(c.json, r, &error)) << error;
        EXPECT_EQ(r.newName, c.expected);
    }
    Renamed r;
    r.newName = 4;
    // Former names are only for reading; the text is written with the current one.
    EXPECT_EQ(ToJson(r), R"({"newName":4,"other":0})");

    std::string error;
    EXPECT_FALSE(FromJson(R"({"oldName":"x"})", r, &error));
    // The message uses the name found in the text, so that its author can locate it.
    EXPECT_EQ(error, "member 'oldName': expected integer, got string");
}

// Several defaults are not zero or empty (i is 7, s is "keep", maybe is 1), so a failed read that
// resets the target shows up as much as one that changes it.
struct Numbers {
    int8_t i8 = 0;
    uint8_t u8 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    int i = 7;
    float f = 0;
    double d = 0;
    bool b = false;
    std::string s = "keep";
    std::vector<int> list;
    LevelData levelData;
    std::optional<int> maybe = 1;
    std::map<std::string, int> counts;
    Difficulty difficulty = Difficulty::Easy;
    Colour colour = Colour::Red;
    engine::ValueDictionary extra;

    template <class V>
    void Fields(V& v) {
        v("i8", i8);
        v("u8", u8);
        v("u32", u32);
        v("i64", i64);
        v("u64", u64);
        v("i", i);
        v("f", f);
        v("d", d);
        v("b", b);
        v("s", s);
        v("list", list);
        v("levelData", levelData);
        v("maybe", maybe);
        v("counts", counts);
        v("difficulty", difficulty);
        v("colour", colour);
        v("extra", extra);
    }
    bool operator==(const Numbers&) const = default;
};

TEST(JsonSerializerTest, MismatchesNameTheMemberPathAndExpectedType) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Limits come from the member's own type, so an int8_t reports -128..127. Paths join members
    // with a dot, array elements as [1] and map or dictionary keys as ["a b"]. A mismatch of the
    // whole document has no member to name.
    const Case cases[] = {
        {R"({"i":"5"})", "member 'i': expected integer, got string"},
        {R"({"i":1.5})", "member 'i': expected integer, got 1.5"},
        {R"({"i":true})", "member 'i': expected integer, got boolean"},
        {R"({"i":2147483648})", "member 'i': expected integer in -2147483648..2147483647, got 2147483648"},
        {R"({"i":1e20})", "member 'i': expected integer in -2147483648..2147483647, got 1e+20"},
        {R"({"i8":128})", "member 'i8': expected integer in -128..127, got 128"},
        {R"({"i8":-129})", "member 'i8': expected integer in -128..127, got -129"},
        {R"({"u8":256})", "member 'u8': expected integer in 0..255, got 256"},
        {R"({"u32":-1})", "member 'u32': expected integer in 0..4294967295, got -1"},
        {R"({"u32":-1.0})", "member 'u32': expected integer in 0..4294967295, got -1.0"},
        {R"({"i64":9223372036854775808})",
         "member 'i64': expected integer in -9223372036854775808..9223372036854775807, got 9223372036854775808"},
        {R"({"u64":-1})", "member 'u64': expected integer in 0..18446744073709551615, got -1"},
        {R"({"f":"x"})", "member 'f': expected number, got string"},
        {R"({"f":1e39})", "member 'f': expected number in float range, got 1e+39"},
        {R"({"d":null})", "member 'd': expected number, got null"},
        {R"({"b":1})", "member 'b': expected boolean, got number"},
        {R"({"s":5})", "member 's': expected string, got number"},
        {R"({"list":{"a":1}})", "member 'list': expected array, got object"},
        {R"({"list":[1,"2"]})", "member 'list[1]': expected integer, got string"},
        {R"({"levelData":[]})", "member 'levelData': expected object, got array"},
        {R"({"levelData":{"timeLeft":"long"}})", "member 'levelData.timeLeft': expected integer, got string"},
        {R"({"maybe":"x"})", "member 'maybe': expected integer, got string"},
        {R"({"counts":[1]})", "member 'counts': expected object, got array"},
        {R"({"counts":{"a b":"x"}})", R"(member 'counts["a b"]': expected integer, got string)"},
        {R"({"difficulty":"Medium"})", "member 'difficulty': expected one of 'Easy', 'Normal', 'Hard', got 'Medium'"},
        {R"({"difficulty":[]})", "member 'difficulty': expected enum name or integer, got array"},
        {R"({"colour":"Red"})", "member 'colour': expected integer, got string"},
        {R"({"colour":300})", "member 'colour': expected integer in 0..255, got 300"},
        {R"({"extra":{"k":[1]}})", R"(member 'extra["k"]': expected text, number, boolean or null, got array)"},
        {R"({"extra":{"k":18446744073709551615}})",
         R"(member 'extra["k"]': expected integer in -9223372036854775808..9223372036854775807, got 18446744073709551615)"},
        {R"([1])", "expected object, got array"},
        // Members are read in declaration order ("b" before "s"); the first mismatch is reported.
        {R"({"i":1,"s":2,"b":3})", "member 'b': expected boolean, got number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Numbers n;
        std::string error;
        EXPECT_FALSE(FromJson(c.json, n, &error));
        EXPECT_EQ(error, c.message);
        // Holds even when earlier members were read well: in the last case i is read as 1 before b
        // fails, yet the target must still have i at 7.
        EXPECT_EQ(n, Numbers{}) << "a failed read must leave the target as it was";
    }
}

TEST(JsonSerializerTest, AcceptsNumbersAtTheEdgesOfEachType) {
    Numbers n;
    std::string error;
    // A number with a zero fraction, such as 2.0, counts as an integer, and null empties the
    // optional that starts as 1. The enum with a name table also takes its number: 2 is Hard.
    ASSERT_TRUE(FromJson(R"({"i8":-128,"u8":255,"u32":4294967295,"i64":-9223372036854775808,)"
                         R"("u64":18446744073709551615,"i":2.0,"f":3.4028235e38,"d":3,"maybe":null,)"
                         R"("difficulty":2,"colour":2})",
                         n, &error))
        << error;
    EXPECT_EQ(n.i8, -128);
    EXPECT_EQ(n.u8, 255);
    EXPECT_EQ(n.u32, 4294967295u);
    EXPECT_EQ(n.i64, INT64_MIN);
    EXPECT_EQ(n.u64, UINT64_MAX);
    EXPECT_EQ(n.i, 2);
    EXPECT_EQ(n.f, FLT_MAX);
    EXPECT_EQ(n.d, 3.0);
    EXPECT_FALSE(n.maybe.has_value());
    EXPECT_EQ(n.difficulty, Difficulty::Hard);
    EXPECT_EQ(n.colour, Colour::Green);
}

TEST(JsonSerializerTest, MalformedTextGivesLineAndColumn) {
    Numbers n;
    std::string error;
    // The value is missing before the comma on the second line, so that is the line reported.
    EXPECT_FALSE(FromJson("{\n  \"i\": ,\n}", n, &error));
    EXPECT_THAT(error, ::testing::StartsWith("malformed JSON at line 2, column "));
    // The message has to fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Empty text is an error and does not count as an empty object.
    EXPECT_FALSE(FromJson("", n, &error));
    EXPECT_THAT(error, ::testing::StartsWith("malformed JSON at line 1, column 1"));
    EXPECT_EQ(n, Numbers{});
}

// The shortest form is the one with the fewest digits that still reads back as the same float.
// Widening 0.1f to a double first would give 0.10000000149011612 instead.
TEST(JsonSerializerTest, FloatsWriteTheirShortestForm) {
    struct Case {
        float value;
        const char* json;
    };
    // Integral values keep the fraction mark so they read back as fractional numbers.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {-2.5f, "-2.5"},
        {0.3f, "0.3"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-7f, "1e-07"},
        {16777216.0f, "16777216.0"},
        {1.17549435e-38f, "1.1754944e-38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ToJson(c.value), c.json);
        float back = 0;
        ASSERT_TRUE(FromJson(c.json, back));
        EXPECT_EQ(back, c.value);
    }
    // A double is shortened against its own precision, so one third needs 16 digits.
    EXPECT_EQ(ToJson(0.1), "0.1");
    EXPECT_EQ(ToJson(1.0 / 3.0), "0.3333333333333333");
}

// In steps of 74565 this tries about 28,700 positive floats. The upper bound is the bit pattern of
// infinity, which is itself left out.
TEST(JsonSerializerTest, FloatsRoundTripExactlyAcrossMagnitudes) {
    // Walks bit patterns from the smallest subnormals to the largest finite float.
    for (uint32_t bits = 1; bits < 0x7f800000u; bits += 0x00012345u) {
        float value;
        // Copying the bytes is the defined way to view an integer's bits as a float; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        float back = 0;
        // Asserts end the test at the first bad value instead of reporting thousands.
        ASSERT_TRUE(FromJson(ToJson(value), back));
        ASSERT_EQ(back, value) << ToJson(value);
    }
}

// Has no Fields; the adapter below decides its form.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

}  // namespace

// A custom form: a point is written as [x, y].
template <>
struct engine::JsonAdapter<Point> {
    static OrderedJson Write(const Point& p) { return OrderedJson::array({p.x, p.y}); }
    // Reads into a local point and assigns it only when both numbers are good, so a failure never
    // leaves a half-read point in the target.
    static bool Read(const OrderedJson& in, Point& into, JsonReader& reader) {
        // Checking the size first makes in[0] and in[1] valid below. Mismatch records the error,
        // and its result is returned as the failure.
        if (!in.is_array() || in.size() != 2) return reader.Mismatch("array of two integers", in);
        Point p;
        {
            // Adds [0] to the error path for as long as scope lives. The braces end it before the
            // next index, which would otherwise be appended to it instead of replacing it.
            auto scope = reader.Index(0);
            if (!reader.Read(in[0], p.x)) return false;
        }
        {
            auto scope = reader.Index(1);
            if (!reader.Read(in[1], p.y)) return false;
        }
        into = p;
        return true;
    }
};

namespace {

// Uses the adapted type both directly and as a vector element, as the adapter must work in either
// place.
struct Placed {
    Point where;
    std::vector<Point> path;

    template <class V>
    void Fields(V& v) {
        v("where", where);
        v("path", path);
    }
};

TEST(JsonSerializerTest, CustomAdaptersWriteAndReadTheirOwnForm) {
    Placed p{{1, 2}, {{3, 4}}};
    EXPECT_EQ(ToJson(p), R"({"where":[1,2],"path":[[3,4]]})");
    Placed back;
    ASSERT_TRUE(FromJson(R"({"where":[5,6],"path":[[7,8],[9,10]]})", back));
    EXPECT_EQ(back.where, (Point{5, 6}));
    EXPECT_EQ(back.path, (std::vector<Point>{{7, 8}, {9, 10}}));

    std::string error;
    EXPECT_FALSE(FromJson(R"({"path":[[1,2],[3,"4"]]})", back, &error));
    // The first index comes from the vector and the second from the adapter's own scope: second
    // point, second number.
    EXPECT_EQ(error, "member 'path[1][1]': expected integer, got string");
    EXPECT_FALSE(FromJson(R"({"where":{}})", back, &error));
    // The expected part is the text the adapter passed to Mismatch.
    EXPECT_EQ(error, "member 'where': expected array of two integers, got object");
}

// The plain members stand on both sides of the references, so a skipped member that left a stray
// comma or stopped the visit would show.
struct WithSceneReferences {
    int a = 1;
    engine::Ref<engine::Object> target;
    std::vector<engine::Ref<engine::Object>> targets;
    int b = 2;

    template <class V>
    void Fields(V& v) {
        v("a", a);
        v("target", target);
        v("targets", targets);
        v("b", b);
    }
};

TEST(JsonSerializerTest, SceneReferencesAreNeitherWrittenNorRead) {
    WithSceneReferences w;
    EXPECT_EQ(ToJson(w), R"({"a":1,"b":2})");
    std::string error;
    // The values for target and targets have unsuitable types on purpose: they must be passed over
    // without a mismatch.
    ASSERT_TRUE(FromJson(R"({"a":3,"target":"not a reference","targets":5,"b":4})", w, &error)) << error;
    EXPECT_EQ(w.a, 3);
    EXPECT_EQ(w.b, 4);
    EXPECT_TRUE(w.target.Handle().IsNull());
}

// The unique_ptr makes the type impossible to copy, so a read can't keep a spare copy to fall back
// on. It is not listed in Fields and so is not part of the JSON.
struct NotCopyable {
    std::unique_ptr<int> owned;
    int first = 0;
    int second = 0;

    template <class V>
    void Fields(V& v) {
        v("first", first);
        v("second", second);
    }
};

TEST(JsonSerializerTest, NonCopyableTargetsKeepWhatWasReadBeforeAMismatch) {
    NotCopyable n;
    std::string error;
    EXPECT_FALSE(FromJson(R"({"first":1,"second":"two"})", n, &error));
    EXPECT_EQ(error, "member 'second': expected integer, got string");
    // Other than with the copyable Numbers, what was read before the mismatch stays: first is
    // already 1, while second keeps its 0.
    EXPECT_EQ(n.first, 1);
    EXPECT_EQ(n.second, 0);
}

TEST(JsonSerializerTest, InvalidUtf8IsReplacedNotThrown) {
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one
    // of them.
    std::string bad = "a\xff" "b";
    // The three bytes are the UTF-8 form of U+FFFD, the replacement character.
    EXPECT_EQ(ToJson(bad), "\"a\xEF\xBF\xBD" "b\"");
}

// Integers at the limits of their types, and optionals combined with containers in both ways: an
// optional list, and a map of optionals.
struct Extremes {
    int64_t low = INT64_MIN;
    uint64_t high = UINT64_MAX;
    int8_t small = -128;
    std::optional<std::vector<std::string>> texts;
    std::map<std::string, std::optional<bool>> flags;

    template <class V>
    void Fields(V& v) {
        v("low", low);
        v("high", high);
        v("small", small);
        v("texts", texts);
        v("flags", flags);
    }
};

// The compact text is written straight from the members; it must be the library's text exactly,
// strings needing escapes and members written through their values included.
TEST(JsonSerializerTest, CompactTextIsTheLibrarysText) {
    // Covers the empty string, quotes, backslashes, control characters, DEL, multi-byte characters
    // and broken UTF-8, including a sequence cut off after its first byte.
    const std::vector<std::string> strings = {"",         "plain text", "quote \" in",     "back\\slash", "tab\tnew\nline",
                                              "\x01\x1f", "del \x7f",  "ünïcode ✓",       "bad \xff\xfe", "\xc3",
                                              "key\r"};
    for (const std::string& text : strings) {
        Record r;
        r.name = text;
        r.levelData.title = text;
        // The text serves as a key too, since keys need the same escaping as values.
        r.counts = {{text, 1}, {"other", -2}};
        r.extra.Add(text.empty() ? "k" : text, text);
        r.history = {{1, 0.1f, text}};
        r.best = 1e300;
        // ToValue builds a value tree and Dump lets the library write it, which makes that route
        // the reference for the direct one.
        EXPECT_EQ(ToJson(r), engine::Json::Dump(engine::Json::ToValue(r))) << text;
        std::string quoted;
        engine::Json::AppendString(quoted, text);
        EXPECT_EQ(quoted, engine::Json::Dump(engine::OrderedJson(text))) << text;
    }
    Extremes e;
    // Compared first with the optional unset and the map empty, then again with both filled.
    EXPECT_EQ(ToJson(e), engine::Json::Dump(engine::Json::ToValue(e)));
    e.texts = std::vector<std::string>{"a", "\"b\""};
    e.flags = {{"on", true}, {"unset", std::nullopt}};
    EXPECT_EQ(ToJson(e), engine::Json::Dump(engine::Json::ToValue(e)));
    EXPECT_EQ(ToJson(e), R"({"low":-9223372036854775808,"high":18446744073709551615,"small":-128,)"
                         R"("texts":["a","\"b\""],"flags":{"on":true,"unset":null}})");
}

}  // namespace

#include "engine/serial/MathJson.h"

namespace {
// One float vector and one integer vector, as the two differ in how numbers are written and in
// what they accept.
struct Placement {
    engine::Vec3 position{0, 0, 0};
    glm::ivec2 range{3, 33};
    template <class V>
    void Fields(V& v) {
        v("position", position);
        v("range", range);
    }
};
}  // namespace

TEST(MathJsonTest, VectorsAreObjectsWithNamedMembers) {
    Placement p;
    p.position = {1.5f, -2, 0.1f};
    // Float components keep the fraction mark, so -2 becomes -2.0, while the integer vector writes
    // plain integers.
    EXPECT_EQ(engine::Json::ToJson(p), R"({"position":{"x":1.5,"y":-2.0,"z":0.1},"range":{"x":3,"y":33}})");
    Placement back;
    std::string error;
    // Vectors are merged like nested objects: only y is given, so x and z stay 0.
    ASSERT_TRUE(engine::Json::FromJson(R"({"position":{"y":4},"range":{"x":6,"y":9}})", back, &error)) << error;
    EXPECT_EQ(back.position, engine::Vec3(0, 4, 0)) << "absent members keep their value";
    EXPECT_EQ(back.range, glm::ivec2(6, 9));
    EXPECT_FALSE(engine::Json::FromJson(R"({"range":{"x":1.5}})", back, &error));
    // Each component is checked on its own and named in the path.
    EXPECT_EQ(error, "member 'range.x': expected integer, got 1.5");
    // The array form is refused; only an object with named members will do.
    EXPECT_FALSE(engine::Json::FromJson(R"({"position":[1,2,3]})", back, &error));
    EXPECT_NE(error.find("member 'position': expected object with members x, y, z"), std::string::npos) << error;
}
