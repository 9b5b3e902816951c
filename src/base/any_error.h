#pragma once
// The failure of a step that calls into several subsystems: whichever of
// their errors it met, kept as a value until the command answers its
// user_text(). Each alternative must offer user_text().
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

template <class... Errors>
class AnyError {
  public:
    // Any value one alternative takes, as std::variant chooses it.
    template <class Error>
        requires std::is_constructible_v<std::variant<Errors...>, Error&&>
    AnyError(Error&& error) : error_(std::forward<Error>(error)) {}  // NOLINT

    [[nodiscard]] std::string user_text() const {
        return std::visit([](const auto& error) { return std::string(error.user_text()); }, error_);
    }
    // The alternative of type E, if it is the one held.
    template <class E>
    [[nodiscard]] const E* get() const {
        return std::get_if<E>(&error_);
    }

  private:
    std::variant<Errors...> error_;
};

}  // namespace base
