#include "base/strict_json.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"

namespace base {

namespace {

using nlohmann::json;

std::unexpected<JsonError> fail(JsonErrorKind kind, std::string message) {
    return std::unexpected(JsonError{kind, std::move(message)});
}

// nlohmann quotes the raw input bytes it stopped at. Those may be invalid
// UTF-8, and a message that is not valid UTF-8 would make a later dump() of a
// log record holding it throw, so every byte outside printable ASCII is
// written as \xNN.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += fmt::format("\\x{:02x}", byte);
        }
    }
    return out;
}

// Builds the document from the parser's events the way nlohmann's own DOM
// builder does, but stops at the first duplicate key and at excessive depth.
class StrictDomBuilder {
  public:
    // Each callback answers whether the parser should go on.
    bool null() {
        add(nullptr);
        return true;
    }
    bool boolean(bool value) {
        add(value);
        return true;
    }
    bool number_integer(json::number_integer_t value) {
        add(value);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t value) {
        add(value);
        return true;
    }
    bool number_float(json::number_float_t value, const std::string& /*literal*/) {
        add(value);
        return true;
    }
    bool string(std::string& value) {
        add(std::move(value));
        return true;
    }
    bool binary(json::binary_t& /*value*/) {
        // JSON text has no binary values; only the binary formats produce them.
        error_ = JsonError{JsonErrorKind::Syntax, "invalid JSON: unexpected binary value"};
        return false;
    }

    bool start_object(std::size_t /*size*/) { return open(json::object()); }
    bool key(std::string& key) {
        if (open_.back()->contains(key)) {
            error_ = JsonError{JsonErrorKind::DuplicateKey,
                               fmt::format("invalid JSON: duplicate key {}", json(key).dump())};
            return false;
        }
        key_ = std::move(key);
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }

    bool start_array(std::size_t /*size*/) { return open(json::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const json::exception& ex) {
        // what() starts with nlohmann's internal id, e.g. "[json.exception.parse_error.101] ",
        // which tells a reader of the log nothing.
        std::string_view what = ex.what();
        if (const auto end = what.find("] "); end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
        error_ = JsonError{JsonErrorKind::Syntax, "invalid JSON: " + printable(what)};
        return false;
    }

    [[nodiscard]] json take_document() { return std::move(root_); }
    [[nodiscard]] JsonError take_error() {
        return error_.value_or(JsonError{JsonErrorKind::Syntax, "invalid JSON"});
    }

  private:
    // Puts a value into the innermost open container, or makes it the
    // document, and answers where it now lives.
    json* add(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        auto& members = parent.get_ref<json::object_t&>();
        return &members.emplace(std::move(key_), std::move(value)).first->second;
    }

    bool open(json container) {
        if (open_.size() >= kMaxJsonDepth) {
            error_ =
                JsonError{JsonErrorKind::TooDeep,
                          fmt::format("invalid JSON: nested deeper than {} levels", kMaxJsonDepth)};
            return false;
        }
        // The pointers kept in open_ stay valid: a container changes only
        // while it is the innermost one, so no open container moves while
        // its pointer is kept.
        open_.push_back(add(std::move(container)));
        return true;
    }

    json root_;
    std::vector<json*> open_;
    std::string key_;
    std::optional<JsonError> error_;
};

std::string_view type_phrase(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::binary:
            return "binary data";
        case json::value_t::discarded:
            break;
    }
    return "nothing";
}

std::unexpected<JsonError> wrong_type(std::string_view name, std::string_view wanted,
                                      const json& value) {
    return fail(JsonErrorKind::WrongType,
                fmt::format("\"{}\" must be {}, not {}", name, wanted, type_phrase(value)));
}

template <class T>
std::expected<T, JsonError> as_integer(const json& value, std::string_view name) {
    const auto out_of_range = [&](const auto& got) {
        return fail(JsonErrorKind::OutOfRange,
                    fmt::format("\"{}\" must be an integer from {} to {}, not {}", name,
                                std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), got));
    };
    switch (value.type()) {
        case json::value_t::number_unsigned: {
            const auto v = value.get<json::number_unsigned_t>();
            if (!std::in_range<T>(v)) return out_of_range(v);
            return static_cast<T>(v);
        }
        case json::value_t::number_integer: {
            const auto v = value.get<json::number_integer_t>();
            if (!std::in_range<T>(v)) return out_of_range(v);
            return static_cast<T>(v);
        }
        case json::value_t::number_float: {
            // An integer written with more digits than 64 bits hold arrives
            // as a float too; it is too large rather than fractional. Every
            // double from 2^63 up is whole.
            const double v = value.get<double>();
            if (std::fabs(v) >= 0x1p63) return out_of_range(v);
            return fail(JsonErrorKind::NotInteger,
                        fmt::format("\"{}\" must be an integer, written without a fraction or "
                                    "exponent",
                                    name));
        }
        default:
            return wrong_type(name, "an integer", value);
    }
}

std::unexpected<JsonError> not_an_object(const json& obj, std::string_view key) {
    return fail(JsonErrorKind::WrongType,
                fmt::format("expected an object holding \"{}\", not {}", key, type_phrase(obj)));
}

std::expected<const json*, JsonError> member(const json& obj, std::string_view key) {
    if (!obj.is_object()) return not_an_object(obj, key);
    const auto it = obj.find(key);
    if (it == obj.end())
        return fail(JsonErrorKind::MissingKey, fmt::format("\"{}\" is missing", key));
    return &*it;
}

template <class T>
using Converter = std::expected<T, JsonError> (*)(const json&, std::string_view);

template <class T>
std::expected<T, JsonError> get_with(const json& obj, std::string_view key, Converter<T> convert) {
    return convert(*TRY(member(obj, key)), key);
}

template <class T>
std::expected<std::optional<T>, JsonError> get_optional_with(const json& obj, std::string_view key,
                                                             Converter<T> convert) {
    if (!obj.is_object()) return not_an_object(obj, key);
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::optional<T>{};
    return std::optional<T>{TRY(convert(*it, key))};
}

std::expected<const json*, JsonError> get_container(const json& obj, std::string_view key,
                                                    json::value_t type, std::string_view wanted) {
    const auto value = member(obj, key);
    if (!value) return value;
    if ((*value)->type() != type) return wrong_type(key, wanted, **value);
    return value;
}

}  // namespace

std::expected<nlohmann::json, JsonError> parse_strict(std::string_view text) {
    // nlohmann's lexer takes a NUL byte for the end of the input, so that
    // "{}\0anything" would pass as "{}". A NUL is never valid JSON text (in a
    // string it must be escaped), so refuse it before the lexer sees it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail(JsonErrorKind::Syntax, fmt::format("invalid JSON: NUL byte at offset {}", nul));
    }
    StrictDomBuilder builder;
    // Strict: the value must run to the end of the text, nothing after it.
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) return std::unexpected(builder.take_error());
    return builder.take_document();
}

std::expected<std::uint8_t, JsonError> as_u8(const json& value, std::string_view name) {
    return as_integer<std::uint8_t>(value, name);
}

std::expected<std::uint32_t, JsonError> as_u32(const json& value, std::string_view name) {
    return as_integer<std::uint32_t>(value, name);
}

std::expected<std::uint64_t, JsonError> as_u64(const json& value, std::string_view name) {
    return as_integer<std::uint64_t>(value, name);
}

std::expected<std::int64_t, JsonError> as_i64(const json& value, std::string_view name) {
    return as_integer<std::int64_t>(value, name);
}

std::expected<bool, JsonError> as_bool(const json& value, std::string_view name) {
    if (!value.is_boolean()) return wrong_type(name, "a boolean", value);
    return value.get<bool>();
}

std::expected<std::string, JsonError> as_string(const json& value, std::string_view name) {
    if (!value.is_string()) return wrong_type(name, "a string", value);
    return value.get<std::string>();
}

std::expected<std::uint32_t, JsonError> get_u32(const json& obj, std::string_view key) {
    return get_with<std::uint32_t>(obj, key, as_u32);
}

std::expected<std::uint64_t, JsonError> get_u64(const json& obj, std::string_view key) {
    return get_with<std::uint64_t>(obj, key, as_u64);
}

std::expected<std::int64_t, JsonError> get_i64(const json& obj, std::string_view key) {
    return get_with<std::int64_t>(obj, key, as_i64);
}

std::expected<bool, JsonError> get_bool(const json& obj, std::string_view key) {
    return get_with<bool>(obj, key, as_bool);
}

std::expected<std::string, JsonError> get_string(const json& obj, std::string_view key) {
    return get_with<std::string>(obj, key, as_string);
}

std::expected<const json*, JsonError> get_object(const json& obj, std::string_view key) {
    return get_container(obj, key, json::value_t::object, "an object");
}

std::expected<const json*, JsonError> get_array(const json& obj, std::string_view key) {
    return get_container(obj, key, json::value_t::array, "an array");
}

std::expected<std::optional<std::uint32_t>, JsonError> get_optional_u32(const json& obj,
                                                                        std::string_view key) {
    return get_optional_with<std::uint32_t>(obj, key, as_u32);
}

std::expected<std::optional<std::int64_t>, JsonError> get_optional_i64(const json& obj,
                                                                       std::string_view key) {
    return get_optional_with<std::int64_t>(obj, key, as_i64);
}

std::expected<std::optional<bool>, JsonError> get_optional_bool(const json& obj,
                                                                std::string_view key) {
    return get_optional_with<bool>(obj, key, as_bool);
}

std::expected<std::optional<std::string>, JsonError> get_optional_string(const json& obj,
                                                                         std::string_view key) {
    return get_optional_with<std::string>(obj, key, as_string);
}

}  // namespace base
