/*
 * Converts parsed JSON into numbers and value dictionaries, dictionaries back into JSON, and JSON
 * to and from text. The readers report trouble through the JsonReader they are given: Fail keeps
 * the first message, prefixed with the place built up by Member, Index and Key, and answers false
 * so that a failing reader can return its result directly. The readers here write their output
 * only on success. Json::Parse turns the library's exceptions into an error text.
 */
#include "engine/serial/JsonSerializer.h"

#include <cmath>

namespace engine {

bool JsonReader::Mismatch(std::string_view expected, const OrderedJson& got) {
    return Fail("expected " + std::string(expected) + ", got " + got.type_name());
}

bool JsonReader::Fail(std::string_view message) {
    // The innermost reader fails first and knows the cause, so later messages from its callers are
    // dropped.
    if (!m_error.empty()) return false;
    if (m_path.empty())
        m_error = std::string(message);
    else
        m_error = "member '" + m_path + "': " + std::string(message);
    return false;
}

JsonReader::PathScope JsonReader::Member(std::string_view name) {
    // The old length goes to PathScope as the point to return to. The dot is added only after
    // existing text: "levels", then index 2, then "time" gives levels[2].time.
    size_t restore = m_path.size();
    if (!m_path.empty()) m_path += '.';
    m_path += name;
    return PathScope(*this, restore);
}

JsonReader::PathScope JsonReader::Index(size_t index) {
    size_t restore = m_path.size();
    m_path += '[';
    m_path += std::to_string(index);
    m_path += ']';
    return PathScope(*this, restore);
}

JsonReader::PathScope JsonReader::Key(std::string_view key) {
    size_t restore = m_path.size();
    // The quotes keep a key with dots apart from nested members: stats["a.b"] is one key, while
    // stats.a.b is two members deep.
    m_path += "[\"";
    m_path += key;
    m_path += "\"]";
    return PathScope(*this, restore);
}

namespace json_detail {

namespace {

// 2^63 and 2^64 as doubles: the first whole numbers outside int64 and uint64.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

bool IsWhole(double d) { return std::isfinite(d) && std::trunc(d) == d; }

std::string RangeText(int64_t min, int64_t max) { return std::to_string(min) + ".." + std::to_string(max); }

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
    // Printable ASCII without quote or backslash is written as it is; anything else (escapes,
    // other UTF-8, bytes that are not UTF-8) goes through the library so its text stays the same.
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
            AppendValueText(out, OrderedJson(std::string(text)));
            return;
        }
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    out += text;
    out += '"';
}

void AppendValueText(std::string& out, const OrderedJson& value) { out += Json::Dump(value); }

const OrderedJson* FindMember(const OrderedJson& object, std::string_view name, std::string_view* foundAs) {
    // A member that holds null still yields a pointer; nullptr means the name is absent, and
    // foundAs is then left as it was.
    for (const auto& [key, value] : object.items()) {
        if (key == name) {
            if (foundAs) *foundAs = name;
            return &value;
        }
    }
    return nullptr;
}

bool ReadSigned(const OrderedJson& in, int64_t min, int64_t max, int64_t& out, JsonReader& reader) {
    auto outOfRange = [&] { return reader.Fail("expected integer in " + RangeText(min, max) + ", got " + in.dump()); };
    // This test must come before is_number_integer, which is also true for unsigned values: 2^63
    // fetched as int64_t would turn negative. Only the upper bound is checked here, so min must
    // not be above 0 and max must not be negative.
    if (in.is_number_unsigned()) {
        uint64_t u = in.get<uint64_t>();
        if (u > static_cast<uint64_t>(max)) return outOfRange();
        out = static_cast<int64_t>(u);
        return true;
    }
    if (in.is_number_integer()) {
        int64_t s = in.get<int64_t>();
        if (s < min || s > max) return outOfRange();
        out = s;
        return true;
    }
    if (in.is_number_float()) {
        double d = in.get<double>();
        // Whole floats count as integers: 1e3 reads as 1000, while 2.5 is refused.
        if (!IsWhole(d)) return reader.Fail("expected integer, got " + in.dump());
        // Checked before the cast, which is undefined for values outside int64_t. -2^63 itself
        // fits and 2^63 does not, hence < on one side and >= on the other.
        if (d < -kTwoTo63 || d >= kTwoTo63) return outOfRange();
        int64_t s = static_cast<int64_t>(d);
        if (s < min || s > max) return outOfRange();
        out = s;
        return true;
    }
    return reader.Mismatch("integer", in);
}

bool ReadUnsigned(const OrderedJson& in, uint64_t max, uint64_t& out, JsonReader& reader) {
    auto outOfRange = [&] {
        return reader.Fail("expected integer in 0.." + std::to_string(max) + ", got " + in.dump());
    };
    if (in.is_number_unsigned()) {
        uint64_t u = in.get<uint64_t>();
        if (u > max) return outOfRange();
        out = u;
        return true;
    }
    if (in.is_number_integer()) return outOfRange();  // nlohmann keeps non-negative integers unsigned
    if (in.is_number_float()) {
        double d = in.get<double>();
        if (!IsWhole(d)) return reader.Fail("expected integer, got " + in.dump());
        if (d < 0 || d >= kTwoTo64) return outOfRange();
        uint64_t u = static_cast<uint64_t>(d);
        if (u > max) return outOfRange();
        out = u;
        return true;
    }
    return reader.Mismatch("integer", in);
}

bool ReadDouble(const OrderedJson& in, double& out, JsonReader& reader) {
    if (!in.is_number()) return reader.Mismatch("number", in);
    out = in.get<double>();
    return true;
}

bool ReadFloat(const OrderedJson& in, float& out, JsonReader& reader) {
    if (!in.is_number()) return reader.Mismatch("number", in);
    double d = in.get<double>();
    // Halfway between FLT_MAX and the next power of two: anything below rounds to FLT_MAX.
    static const double kOverflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    // 3.4028235e38 is slightly above FLT_MAX and passes, becoming FLT_MAX; 3.5e38 is refused. The
    // limit itself would round to infinity, hence >=.
    if (std::fabs(d) >= kOverflow) return reader.Fail("expected number in float range, got " + in.dump());
    out = static_cast<float>(d);
    return true;
}

OrderedJson WriteDictionary(const ValueDictionary& dictionary) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [key, value] : dictionary) {
        // The reference is good only until the next new key: ordered_json keeps its members in a
        // vector, which may move them as it grows.
        OrderedJson& slot = out[key];
        switch (value.Kind()) {
            case ValueKind::None: slot = nullptr; break;
            case ValueKind::Text: slot = std::string(value.Text()); break;
            case ValueKind::Int32: slot = value.Int32(); break;
            case ValueKind::Int64: slot = value.Int64(); break;
            case ValueKind::Float: slot = FloatAsShortestDouble(value.Float()); break;
            case ValueKind::Double: slot = value.Double(); break;
            case ValueKind::Bool: slot = value.Bool(); break;
        }
    }
    return out;
}

bool ReadDictionary(const OrderedJson& in, ValueDictionary& into, JsonReader& reader) {
    if (!in.is_object()) return reader.Mismatch("object", in);
    // Filled aside and moved over at the end, so a bad element leaves the caller's dictionary as
    // it was.
    ValueDictionary fresh;
    fresh.Reserve(in.size());
    for (const auto& [key, element] : in.items()) {
        // Held in a named variable so that the key stays in the error path while its element is
        // read; a temporary would end at once.
        auto scope = reader.Key(key);
        Value value;
        if (element.is_null()) {
            value = Value();
        } else if (element.is_boolean()) {
            value = Value(element.get<bool>());
        } else if (element.is_string()) {
            value = Value(element.get_ref<const std::string&>());
        } else if (element.is_number_float()) {
            value = Value(element.get<double>());
        } else if (element.is_number_integer()) {
            int64_t number = 0;
            if (!ReadSigned(element, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), number,
                            reader))
                return false;
            // 5 is stored as an int32_t and 3000000000 as an int64_t, so a small value written
            // from an Int64 comes back as the narrower kind.
            if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max())
                value = Value(static_cast<int32_t>(number));
            else
                value = Value(number);
        } else {
            return reader.Mismatch("text, number, boolean or null", element);
        }
        fresh.Set(key, std::move(value));
    }
    into = std::move(fresh);
    return true;
}

}  // namespace json_detail

namespace Json {

std::string Dump(const OrderedJson& value, bool indented) {
    // An indent of -1 puts the whole value on one line. UTF-8 text is written unescaped, and the
    // replace handler puts U+FFFD in place of invalid bytes, where the default handler would
    // throw.
    return value.dump(indented ? 4 : -1, ' ', false, OrderedJson::error_handler_t::replace);
}

bool Parse(std::string_view text, OrderedJson& out, std::string* error) {
    try {
        out = OrderedJson::parse(text.data(), text.data() + text.size());
        return true;
    } catch (const OrderedJson::exception& e) {
        if (error) {
            // "[json.exception.parse_error.101] parse error at line 1, column 5: reason"
            std::string_view what = e.what();
            size_t bracket = what.find("] ");
            if (bracket != std::string_view::npos) what.remove_prefix(bracket + 2);
            constexpr std::string_view kLead = "parse error ";
            if (what.substr(0, kLead.size()) == kLead) what.remove_prefix(kLead.size());
            *error = what.substr(0, 3) == "at " ? "malformed JSON " + std::string(what)
                                                : "malformed JSON: " + std::string(what);
        }
        return false;
    }
}

}  // namespace Json

}  // namespace engine
