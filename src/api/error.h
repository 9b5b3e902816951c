#pragma once
// The one error every agent API call answers, with the exact texts the
// member sees, and the connection state each kind stands for.
#include <cstdint>
#include <optional>
#include <string>

#include "domain/connection_state.h"

namespace api {

// The server's reason for refusing a request, from its error body
// {"error": {"code": …, "message": …}}. Callers branch on `code`; `message`
// is shown to the member unchanged.
struct ErrorDetail {
    std::string code;
    std::string message;
    bool operator==(const ErrorDetail&) const = default;
};

class ApiError {
  public:
    // In this order; the order is part of the contract with the callers that
    // store or compare kinds.
    enum class Kind : std::uint8_t {
        Unreachable,         // nothing usable came back: transport, TLS, time-out, non-https URL
        Revoked,             // 401
        Refused,             // another non-2xx status with a readable error body
        Busy,                // 429
        ServerProblem,       // 408, 500 to 599, or a refusal without a readable error body
        UnexpectedResponse,  // set by callers: a 2xx body that cannot be read or used
        RequestNotPrepared,  // set by callers: the request could not be formed
    };

    static ApiError unreachable() { return ApiError(Kind::Unreachable); }
    static ApiError revoked() { return ApiError(Kind::Revoked); }
    static ApiError refused(ErrorDetail detail);
    static ApiError busy() { return ApiError(Kind::Busy); }
    static ApiError server_problem(std::uint16_t status);
    static ApiError unexpected_response() { return ApiError(Kind::UnexpectedResponse); }
    static ApiError request_not_prepared() { return ApiError(Kind::RequestNotPrepared); }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The server's detail; only for Refused.
    [[nodiscard]] const ErrorDetail* detail() const { return detail_ ? &*detail_ : nullptr; }
    // The HTTP status; only for ServerProblem.
    [[nodiscard]] std::optional<std::uint16_t> status() const { return status_; }

    // The text the member sees: a command's error text or the problem text.
    [[nodiscard]] std::string user_text() const;
    // For logs and test output: the kind's name with its payload. Holds no
    // secret, since no kind carries one.
    [[nodiscard]] std::string debug_text() const;

    bool operator==(const ApiError&) const = default;

  private:
    explicit ApiError(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::optional<ErrorDetail> detail_;
    std::optional<std::uint16_t> status_;
};

// The connection state an error stands for: Unreachable offline, Busy and
// ServerProblem server_unavailable, every other kind online. Callers handle
// Revoked as a revocation and never apply this to it.
[[nodiscard]] domain::ConnectionState connection_for_error(const ApiError& error);

}  // namespace api
