#pragma once
// How long a script message would be as JSON text, told before it is
// converted: the page can post a value of any size, and writing it out (and
// then parsing it) on the main thread is what a bound has to spare.
#include <jsc/jsc.h>

#include <cstddef>

namespace shell::gtk {

enum class MessageSize { Fits, TooLarge, TooDeep };

// Walks the value counting a lower bound of its JSON text's length (each
// string its UTF-16 length and its quotes, every other value at least one
// character) and stops as soon as the count passes `budget`, or the nesting
// passes the strict reader's depth. Fits means only "not known to be
// longer": the text itself is measured again once written.
[[nodiscard]] MessageSize measure_message(JSCValue* value, std::size_t budget);

}  // namespace shell::gtk
