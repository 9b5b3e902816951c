#pragma once
// The computer's name as servers are told it, at enrollment and at a desk
// sign-in.
#include <string>
#include <string_view>

namespace base {

// The host name with every trailing ".local" removed (case-sensitive), at
// most its first 120 characters, made valid UTF-8.
[[nodiscard]] std::string computer_name_from_host(std::string_view host_name);

// computer_name_from_host of this machine's host name; empty when the
// system gives none.
[[nodiscard]] std::string local_computer_name();

}  // namespace base
