#pragma once
// The two fixed texts of one kind of error: its name, for logs and test
// output (debug_text), and the sentence the member reads (user_text).
#include <string_view>

namespace base {

struct ErrorText {
    std::string_view name;
    std::string_view text;
};

}  // namespace base
