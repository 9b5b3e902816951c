// The strict JSON reader against nlohmann's own lenient one: both must agree
// on every text the strict reader has no reason to refuse, and every refusal
// must have its reason in the text.
#include "base/strict_json.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "check.h"

namespace {

using nlohmann::json;

// Sees the text's events as written: duplicate keys and the deepest nesting,
// up to the first syntax error.
class Reference : public nlohmann::json_sax<json> {
  public:
    bool duplicate = false;
    std::size_t deepest = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& key) override {
        if (!keys_.back().insert(key).second) duplicate = true;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool open(bool object) {
        keys_.emplace_back();
        objects_.push_back(object);
        deepest = std::max(deepest, keys_.size());
        return true;
    }
    bool close() {
        keys_.pop_back();
        objects_.pop_back();
        return true;
    }
    std::vector<std::set<std::string>> keys_;
    std::vector<bool> objects_;
};

// The typed getters agree with the value they read.
void check_getters(const json& value) {
    const auto u32 = base::as_u32(value, "v");
    const auto u64 = base::as_u64(value, "v");
    const auto i64 = base::as_i64(value, "v");
    if (!value.is_number()) {
        FUZZ_REQUIRE(!u32 && u32.error().kind == base::JsonErrorKind::WrongType);
        FUZZ_REQUIRE(!u64 && !i64);
    } else if (value.is_number_float()) {
        const auto refused = [](const auto& got) {
            return !got && (got.error().kind == base::JsonErrorKind::NotInteger ||
                            got.error().kind == base::JsonErrorKind::OutOfRange);
        };
        FUZZ_REQUIRE(refused(u32) && refused(u64) && refused(i64));
    } else {
        if (u64) FUZZ_REQUIRE(value == json(*u64));
        if (i64) FUZZ_REQUIRE(value == json(*i64));
        FUZZ_REQUIRE(u64 || value.get<std::int64_t>() < 0);
        FUZZ_REQUIRE(u32.has_value() == (u64 && *u64 <= std::numeric_limits<std::uint32_t>::max()));
        if (u32) FUZZ_REQUIRE(*u32 == *u64);
        FUZZ_REQUIRE(i64.has_value() ==
                     (!value.is_number_unsigned() ||
                      value.get<std::uint64_t>() <=
                          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    }
    FUZZ_REQUIRE(base::as_bool(value, "v").has_value() == value.is_boolean());
    FUZZ_REQUIRE(base::as_string(value, "v").has_value() == value.is_string());

    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            const auto text = base::get_optional_string(value, key);
            FUZZ_REQUIRE(text.has_value() == (member.is_null() || member.is_string()));
            if (member.is_null()) FUZZ_REQUIRE(!text->has_value());
            FUZZ_REQUIRE(base::get_u64(value, key).has_value() ==
                         base::as_u64(member, key).has_value());
            check_getters(member);
        }
        FUZZ_REQUIRE(!base::get_bool(value, "\x01 no such key").has_value());
    } else if (value.is_array()) {
        for (const auto& element : value) check_getters(element);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text_of(data, size);
    const auto strict = base::parse_strict(text);

    if (text.find('\0') == std::string_view::npos) {
        Reference reference;
        json::sax_parse(text.begin(), text.end(), &reference, json::input_format_t::json, true);
        const json lenient = json::parse(text.begin(), text.end(), nullptr, false);
        const bool clean = !lenient.is_discarded() && !reference.duplicate &&
                           reference.deepest <= base::kMaxJsonDepth;
        FUZZ_REQUIRE(strict.has_value() == clean);
        if (strict) FUZZ_REQUIRE(*strict == lenient);
        if (!strict && strict.error().kind == base::JsonErrorKind::DuplicateKey) {
            FUZZ_REQUIRE(reference.duplicate);
        }
        if (!strict && strict.error().kind == base::JsonErrorKind::TooDeep) {
            FUZZ_REQUIRE(reference.deepest > base::kMaxJsonDepth);
        }
    } else {
        FUZZ_REQUIRE(!strict && strict.error().kind == base::JsonErrorKind::Syntax);
    }
    if (!strict) {
        // The message goes into log records, which are JSON: it may quote
        // the input, but must stay valid UTF-8.
        FUZZ_REQUIRE(!strict.error().message.empty());
        FUZZ_REQUIRE(fuzz::is_utf8(strict.error().message));
        return 0;
    }

    // What the agent writes back out reads again as the same value.
    for (const auto& written : {strict->dump(), strict->dump(2, ' ', true)}) {
        const auto again = base::parse_strict(written);
        FUZZ_REQUIRE(again.has_value() && *again == *strict);
    }
    check_getters(*strict);
    return 0;
}
