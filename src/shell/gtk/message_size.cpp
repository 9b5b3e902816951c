#include "shell/gtk/message_size.h"

#include <cstdint>

#include "base/strict_json.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

using ValuePtr = handles::GObjectPtr<JSCValue>;

// The `length` of a string or an array, read as a property: asking for it
// copies nothing.
std::uint64_t length_of(JSCValue* value) {
    const auto length = ValuePtr::adopt(jsc_value_object_get_property(value, "length"));
    if (!length || !jsc_value_is_number(length.get())) return 0;
    const double n = jsc_value_to_double(length.get());
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

// JSON leaves these out of an object, and writes them as null in an array.
bool left_out(JSCValue* value) {
    return jsc_value_is_undefined(value) || jsc_value_is_function(value);
}

class Walk {
  public:
    explicit Walk(std::size_t budget) : left_(budget) {}

    MessageSize value(JSCValue* v, std::size_t depth) {
        if (jsc_value_is_string(v)) return take(length_of(v) + 2);
        if (!jsc_value_is_object(v) || jsc_value_is_function(v)) return take(1);
        if (depth >= base::kMaxJsonDepth) return MessageSize::TooDeep;
        if (jsc_value_is_array(v)) return array(v, depth);
        return object(v, depth);
    }

  private:
    MessageSize take(std::uint64_t n) {
        if (n > left_) return MessageSize::TooLarge;
        left_ -= n;
        return MessageSize::Fits;
    }

    MessageSize array(JSCValue* v, std::size_t depth) {
        const std::uint64_t count = length_of(v);
        // The brackets and the commas; each element adds at least a character.
        if (const auto fits = take(1 + count); fits != MessageSize::Fits) return fits;
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto element =
                ValuePtr::adopt(jsc_value_object_get_property_at_index(v, static_cast<guint>(i)));
            if (!element || left_out(element.get())) continue;
            if (const auto fits = value(element.get(), depth + 1); fits != MessageSize::Fits)
                return fits;
        }
        return MessageSize::Fits;
    }

    MessageSize object(JSCValue* v, std::size_t depth) {
        if (const auto fits = take(2); fits != MessageSize::Fits) return fits;
        // The names are asked for through Object.keys so that their number is
        // known, and an object of a million members refused, before any is
        // copied out.
        JSCContext* context = jsc_value_get_context(v);
        const auto object_type = ValuePtr::adopt(jsc_context_get_value(context, "Object"));
        const auto keys = ValuePtr::adopt(jsc_value_object_invoke_method(
            object_type.get(), "keys", JSC_TYPE_VALUE, v, G_TYPE_NONE));
        if (!keys || !jsc_value_is_array(keys.get())) return MessageSize::Fits;
        const std::uint64_t count = length_of(keys.get());
        // `"":0` at the least for each member.
        if (count > left_ / 4) return MessageSize::TooLarge;
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto key = ValuePtr::adopt(
                jsc_value_object_get_property_at_index(keys.get(), static_cast<guint>(i)));
            if (!key) continue;
            const handles::GCharPtr name(jsc_value_to_string(key.get()));
            if (!name) continue;
            const auto member = ValuePtr::adopt(jsc_value_object_get_property(v, name.get()));
            if (!member || left_out(member.get())) continue;
            if (const auto fits = take(length_of(key.get()) + 3); fits != MessageSize::Fits)
                return fits;
            if (const auto fits = value(member.get(), depth + 1); fits != MessageSize::Fits)
                return fits;
        }
        return MessageSize::Fits;
    }

    std::uint64_t left_;
};

}  // namespace

MessageSize measure_message(JSCValue* value, std::size_t budget) {
    return Walk(budget).value(value, 0);
}

}  // namespace shell::gtk
