#include "base/strict_json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using base::JsonErrorKind;
using nlohmann::json;

json parsed(std::string_view text) {
    auto document = base::parse_strict(text);
    if (!document) {
        ADD_FAILURE() << "refused " << text << ": " << document.error().message;
        return {};
    }
    return *std::move(document);
}

// The error of a getter's answer, none when it succeeded.
template <class Result>
std::optional<base::JsonError> error_of(const Result& result) {
    if (result) return std::nullopt;
    return result.error();
}

// The value of a successful answer; an error fails the test.
template <class T>
T value_of(const std::expected<T, base::JsonError>& result) {
    if (!result) {
        ADD_FAILURE() << result.error().message;
        return T{};
    }
    return *result;
}

std::optional<JsonErrorKind> kind_of(const auto& result) {
    if (result) return std::nullopt;
    return result.error().kind;
}

std::string message_of(const auto& result) {
    return result ? std::string{} : result.error().message;
}

// A message that is not printable ASCII could not be dumped into a log
// record as JSON, nor read by whoever opens the log.
bool is_printable_ascii(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) return false;
    }
    return true;
}

TEST(ParseStrict, KeepsTheKindEachNumberWasWrittenAs) {
    const json doc = parsed(R"({"plain": 7, "negative": -7, "zero": -0, "fraction": 5.0,
                                "exponent": 1e3, "huge": 100000000000000000000})");
    EXPECT_TRUE(doc["plain"].is_number_unsigned());
    EXPECT_EQ(doc["plain"].get<std::uint64_t>(), 7u);
    EXPECT_TRUE(doc["negative"].is_number_integer());
    EXPECT_FALSE(doc["negative"].is_number_unsigned());
    EXPECT_EQ(doc["negative"].get<std::int64_t>(), -7);
    EXPECT_TRUE(doc["zero"].is_number_integer());
    EXPECT_TRUE(doc["fraction"].is_number_float());
    EXPECT_TRUE(doc["exponent"].is_number_float());
    EXPECT_TRUE(doc["huge"].is_number_float());
}

TEST(ParseStrict, ReadsNestedDocumentsWhole) {
    const json doc = parsed(
        " \n\t{\"a\": [1, {\"b\": null}, [], {}], \"c\": {\"d\": \"\\u00e9\\ud83d\\ude00\"},"
        " \"e\": false}\r\n ");
    const json expected = {
        {"a", {1, {{"b", nullptr}}, json::array(), json::object()}},
        {"c", {{"d", "\u00e9\U0001F600"}}},
        {"e", false},
    };
    EXPECT_EQ(doc, expected);
    EXPECT_EQ(parsed("42"), json(42));
    EXPECT_EQ(parsed("\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""),
              json("caf\u00e9 \u20ac \U0001F600"));
}

TEST(ParseStrict, RefusesAnyDuplicateKey) {
    const std::vector<std::string_view> texts = {
        R"({"a": 1, "a": 1})",
        R"({"a": 1, "b": 2, "a": 3})",
        R"({"outer": {"a": 1, "a": 2}})",
        R"([1, {"a": [], "a": {}}])",
        // The same key once escaped and once not.
        R"({"a": 1, "\u0061": 2})",
    };
    for (const auto text : texts) {
        const auto result = base::parse_strict(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().kind, JsonErrorKind::DuplicateKey) << text;
        EXPECT_NE(result.error().message.find("\"a\""), std::string::npos)
            << result.error().message;
    }
}

TEST(ParseStrict, AllowsTheSameKeyInDifferentObjects) {
    EXPECT_EQ(parsed(R"([{"a": 1}, {"a": 2}])"), json::parse(R"([{"a": 1}, {"a": 2}])"));
    EXPECT_EQ(parsed(R"({"a": {"a": 1}})"), json::parse(R"({"a": {"a": 1}})"));
}

TEST(ParseStrict, RefusesWhatIsNotExactlyOneJsonValue) {
    using namespace std::string_view_literals;
    const std::vector<std::string_view> texts = {
        ""sv,
        "   "sv,
        "{} x"sv,
        "{}{}"sv,
        "1 2"sv,
        R"({"a": 1},)"sv,
        "{}\0"sv,
        "{}\0{\"a\": 1}"sv,
        "1\0 2"sv,
        "\0{}"sv,
        "[1,]"sv,
        R"({"a": 1,})"sv,
        R"({"a": 1 /* note */})"sv,
        "// note\n{}"sv,
        "{'a': 1}"sv,
        R"({a: 1})"sv,
        "NaN"sv,
        "Infinity"sv,
        "01"sv,
        "+1"sv,
        "1."sv,
        ".5"sv,
        "1e400"sv,
        "\"tab\tinside\""sv,
        "\"unterminated"sv,
        R"("\x41")"sv,
    };
    for (const auto text : texts) {
        const auto result = base::parse_strict(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().kind, JsonErrorKind::Syntax) << text;
        EXPECT_TRUE(is_printable_ascii(result.error().message)) << result.error().message;
    }
}

TEST(ParseStrict, RefusesInvalidUtf8) {
    const std::vector<std::string_view> texts = {
        "\"\xff\"",              // never a UTF-8 byte
        "\"\x80\"",              // continuation byte alone
        "\"\xc3\"",              // lead byte without its continuation
        "\"\xe2\x82\"",          // three-byte sequence cut short
        "\"\xc0\xaf\"",          // overlong encoding of '/'
        "\"\xed\xa0\x80\"",      // surrogate encoded directly
        "\"\xf4\x90\x80\x80\"",  // beyond U+10FFFF
        "{\"k\xff\": 1}",        // in a key
        R"("\ud800")",           // lone high surrogate escape
        R"("\udc00\ud800")",     // surrogates in the wrong order
    };
    for (const auto text : texts) {
        const auto result = base::parse_strict(text);
        ASSERT_FALSE(result) << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
        EXPECT_EQ(result.error().kind, JsonErrorKind::Syntax);
        EXPECT_TRUE(is_printable_ascii(result.error().message)) << result.error().message;
    }
}

TEST(ParseStrict, LimitsNestingDepth) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(base::parse_strict(nested(base::kMaxJsonDepth)));

    for (const std::size_t depth : {base::kMaxJsonDepth + 1, std::size_t{1'000'000}}) {
        const auto result = base::parse_strict(nested(depth));
        ASSERT_FALSE(result) << depth;
        EXPECT_EQ(result.error().kind, JsonErrorKind::TooDeep);
    }
    std::string objects;
    for (std::size_t i = 0; i <= base::kMaxJsonDepth; ++i) objects += R"({"a":)";
    objects += "1" + std::string(base::kMaxJsonDepth + 1, '}');
    const auto result = base::parse_strict(objects);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, JsonErrorKind::TooDeep);
}

// A value as it stands in the text of the object {"idle_minutes": VALUE}, and
// what a getter makes of it: the integer in decimal, or the kind of error.
struct IntegerCase {
    std::string_view literal;
    std::variant<std::string_view, JsonErrorKind> expected;
};

template <class Getter>
void check_integer_cases(Getter getter, const std::vector<IntegerCase>& cases) {
    for (const auto& c : cases) {
        const json doc = parsed(fmt::format(R"({{"idle_minutes": {}}})", c.literal));
        const auto result = getter(doc, "idle_minutes");
        if (const auto* kind = std::get_if<JsonErrorKind>(&c.expected)) {
            ASSERT_FALSE(result) << c.literal << " gave " << *result;
            EXPECT_EQ(result.error().kind, *kind) << c.literal << ": " << result.error().message;
            EXPECT_NE(result.error().message.find("\"idle_minutes\""), std::string::npos)
                << result.error().message;
        } else {
            ASSERT_TRUE(result) << c.literal << ": " << result.error().message;
            EXPECT_EQ(fmt::format("{}", *result), std::get<std::string_view>(c.expected));
        }
    }
}

TEST(GetInteger, U32TakesExactlyTheIntegersThatFit) {
    const std::vector<IntegerCase> cases = {
        {"0", "0"},
        {"-0", "0"},
        {"5", "5"},
        {"4294967295", "4294967295"},
        {"4294967296", JsonErrorKind::OutOfRange},
        {"18446744073709551615", JsonErrorKind::OutOfRange},
        {"100000000000000000000", JsonErrorKind::OutOfRange},
        {"-1", JsonErrorKind::OutOfRange},
        {"-9223372036854775808", JsonErrorKind::OutOfRange},
        {"5.0", JsonErrorKind::NotInteger},
        {"5.5", JsonErrorKind::NotInteger},
        {"1e3", JsonErrorKind::NotInteger},
        {"1E0", JsonErrorKind::NotInteger},
        {"-0.0", JsonErrorKind::NotInteger},
        {"\"5\"", JsonErrorKind::WrongType},
        {"true", JsonErrorKind::WrongType},
        {"null", JsonErrorKind::WrongType},
        {"[5]", JsonErrorKind::WrongType},
        {"{}", JsonErrorKind::WrongType},
    };
    check_integer_cases(base::get_u32, cases);
}

TEST(GetInteger, U8TakesTheIntegersUpTo255) {
    const std::vector<IntegerCase> cases = {
        {"0", "0"},
        {"255", "255"},
        {"256", JsonErrorKind::OutOfRange},
        {"-1", JsonErrorKind::OutOfRange},
        {"31.0", JsonErrorKind::NotInteger},
        {"\"31\"", JsonErrorKind::WrongType},
    };
    check_integer_cases(
        [](const json& doc, std::string_view key) { return base::as_u8(doc.at(key), key); }, cases);
}

TEST(GetInteger, U64TakesTheWholeUnsignedRange) {
    const std::vector<IntegerCase> cases = {
        {"0", "0"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", JsonErrorKind::OutOfRange},
        {"-1", JsonErrorKind::OutOfRange},
        {"2.0", JsonErrorKind::NotInteger},
        {"\"1\"", JsonErrorKind::WrongType},
    };
    check_integer_cases(base::get_u64, cases);
}

TEST(GetInteger, I64TakesTheWholeSignedRange) {
    const std::vector<IntegerCase> cases = {
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {"-1", "-1"},
        {"9223372036854775808", JsonErrorKind::OutOfRange},
        {"-9223372036854775809", JsonErrorKind::OutOfRange},
        {"1766000000000.0", JsonErrorKind::NotInteger},
        {"-1e2", JsonErrorKind::NotInteger},
        {"false", JsonErrorKind::WrongType},
    };
    check_integer_cases(base::get_i64, cases);
}

TEST(Getters, DecodeAnAgentConfiguration) {
    const json config = parsed(R"({
        "idle_minutes": 5,
        "track_app_usage": true,
        "capture_template": "{date}/{time}.jpg",
        "public_key": "q83vEjRWeJASNFZ4kKvN7xI0VniQEjRWeJCrze8SNFY="
    })");
    EXPECT_EQ(value_of(base::get_u32(config, "idle_minutes")), 5u);
    EXPECT_EQ(value_of(base::get_bool(config, "track_app_usage")), true);
    EXPECT_EQ(value_of(base::get_string(config, "capture_template")), "{date}/{time}.jpg");
    EXPECT_EQ(value_of(base::get_string(config, "public_key")),
              "q83vEjRWeJASNFZ4kKvN7xI0VniQEjRWeJCrze8SNFY=");
}

TEST(Getters, NameTheKeyThatIsMissing) {
    const json doc = parsed(R"({"other": 1})");
    const std::vector<std::optional<base::JsonError>> errors = {
        error_of(base::get_u32(doc, "idle_minutes")),
        error_of(base::get_u64(doc, "idle_minutes")),
        error_of(base::get_i64(doc, "idle_minutes")),
        error_of(base::get_bool(doc, "idle_minutes")),
        error_of(base::get_string(doc, "idle_minutes")),
        error_of(base::get_object(doc, "idle_minutes")),
        error_of(base::get_array(doc, "idle_minutes")),
    };
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, JsonErrorKind::MissingKey);
        EXPECT_NE(error->message.find("\"idle_minutes\""), std::string::npos) << error->message;
    }
    // A key that differs only in case is another key.
    EXPECT_FALSE(base::get_u32(parsed(R"({"Idle_Minutes": 1})"), "idle_minutes"));
}

TEST(Getters, RefuseOtherTypesNamingTheKey) {
    const json doc = parsed(R"({"n": 1, "b": true, "s": "text", "z": null, "o": {}, "a": []})");
    const std::vector<std::pair<std::string, std::optional<base::JsonError>>> cases = {
        {"b", error_of(base::get_bool(doc, "n"))},   {"s", error_of(base::get_bool(doc, "s"))},
        {"z", error_of(base::get_bool(doc, "z"))},   {"n", error_of(base::get_string(doc, "n"))},
        {"b", error_of(base::get_string(doc, "b"))}, {"z", error_of(base::get_string(doc, "z"))},
        {"a", error_of(base::get_object(doc, "a"))}, {"o", error_of(base::get_array(doc, "o"))},
        {"s", error_of(base::get_i64(doc, "s"))},
    };
    for (const auto& [what, error] : cases) {
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->kind, JsonErrorKind::WrongType) << what << ": " << error->message;
    }
    EXPECT_EQ(message_of(base::get_bool(doc, "n")), "\"n\" must be a boolean, not a number");
}

TEST(Getters, RefuseToReadFromWhatIsNotAnObject) {
    for (const auto text : {"[]", "1", "\"idle_minutes\"", "null"}) {
        const json doc = parsed(text);
        const auto plain = base::get_u32(doc, "idle_minutes");
        const auto optional = base::get_optional_u32(doc, "idle_minutes");
        ASSERT_FALSE(plain) << text;
        ASSERT_FALSE(optional) << text;
        EXPECT_EQ(plain.error().kind, JsonErrorKind::WrongType);
        EXPECT_EQ(optional.error().kind, JsonErrorKind::WrongType);
        EXPECT_NE(plain.error().message.find("\"idle_minutes\""), std::string::npos);
    }
}

TEST(Getters, HandOutNestedContainers) {
    const json doc = parsed(R"({"settings": {"idle_minutes": 3}, "ids": [1, 2.5]})");
    const auto settings = base::get_object(doc, "settings");
    ASSERT_TRUE(settings);
    EXPECT_EQ(base::get_u32(**settings, "idle_minutes"), 3u);

    const auto ids = base::get_array(doc, "ids");
    ASSERT_TRUE(ids);
    ASSERT_EQ((*ids)->size(), 2u);
    EXPECT_EQ(base::as_u32((**ids)[0], "ids[0]"), 1u);
    const auto second = base::as_u32((**ids)[1], "ids[1]");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, JsonErrorKind::NotInteger);
    EXPECT_NE(second.error().message.find("ids[1]"), std::string::npos);
}

TEST(OptionalGetters, TreatAnAbsentKeyAndNullAlike) {
    const json doc = parsed(R"({"unset": null, "n": 4, "b": false, "s": "", "f": 1.5})");
    for (const auto key : {"absent", "unset"}) {
        EXPECT_EQ(value_of(base::get_optional_u32(doc, key)), std::optional<std::uint32_t>{})
            << key;
        EXPECT_EQ(value_of(base::get_optional_i64(doc, key)), std::optional<std::int64_t>{}) << key;
        EXPECT_EQ(value_of(base::get_optional_bool(doc, key)), std::optional<bool>{}) << key;
        EXPECT_EQ(value_of(base::get_optional_string(doc, key)), std::optional<std::string>{})
            << key;
    }
    EXPECT_EQ(value_of(base::get_optional_u32(doc, "n")), std::optional<std::uint32_t>{4});
    EXPECT_EQ(value_of(base::get_optional_i64(doc, "n")), std::optional<std::int64_t>{4});
    EXPECT_EQ(value_of(base::get_optional_bool(doc, "b")), std::optional<bool>{false});
    EXPECT_EQ(value_of(base::get_optional_string(doc, "s")), std::optional<std::string>{""});
}

TEST(OptionalGetters, StillRefuseAPresentValueOfTheWrongKind) {
    const json doc = parsed(R"({"f": 1.5, "big": 4294967296, "n": 1})");
    EXPECT_EQ(kind_of(base::get_optional_u32(doc, "f")), JsonErrorKind::NotInteger);
    EXPECT_EQ(kind_of(base::get_optional_u32(doc, "big")), JsonErrorKind::OutOfRange);
    EXPECT_EQ(kind_of(base::get_optional_i64(doc, "f")), JsonErrorKind::NotInteger);
    EXPECT_EQ(kind_of(base::get_optional_bool(doc, "n")), JsonErrorKind::WrongType);
    EXPECT_EQ(kind_of(base::get_optional_string(doc, "n")), JsonErrorKind::WrongType);
    EXPECT_NE(message_of(base::get_optional_u32(doc, "big")).find("\"big\""), std::string::npos);
}

}  // namespace
