#include "api/error.h"

#include <fmt/format.h>

#include "base/joined_text.h"
#include "domain/product.h"

namespace api {

ApiError ApiError::refused(ErrorDetail detail) {
    ApiError error(Kind::Refused);
    error.detail_ = std::move(detail);
    return error;
}

ApiError ApiError::server_problem(std::uint16_t status) {
    ApiError error(Kind::ServerProblem);
    error.status_ = status;
    return error;
}

std::string ApiError::user_text() const {
    switch (kind_) {
        case Kind::Unreachable:
            return "The server could not be reached. Your time and screenshots stay saved on this "
                   "computer.";
        case Kind::Revoked:
            return "This device is no longer enrolled. Ask for a new invitation link.";
        case Kind::Refused:
            return detail_ ? detail_->message : std::string();
        case Kind::Busy:
            return base::joined<"The server is busy. ", domain::kProductName,
                                " will retry shortly.">;
        case Kind::ServerProblem:
            return fmt::format("The server had a problem ({}). {} will retry shortly.",
                               status_.value_or(0), domain::kProductName);
        case Kind::UnexpectedResponse:
            return "The server sent an unexpected response.";
        case Kind::RequestNotPrepared:
            return base::joined<domain::kProductName, " could not prepare the request.">;
    }
    return {};
}

std::string ApiError::debug_text() const {
    switch (kind_) {
        case Kind::Unreachable:
            return "Unreachable";
        case Kind::Revoked:
            return "Revoked";
        case Kind::Refused:
            return fmt::format("Refused({}: {})", detail_ ? detail_->code : "",
                               detail_ ? detail_->message : "");
        case Kind::Busy:
            return "Busy";
        case Kind::ServerProblem:
            return fmt::format("ServerProblem({})", status_.value_or(0));
        case Kind::UnexpectedResponse:
            return "UnexpectedResponse";
        case Kind::RequestNotPrepared:
            return "RequestNotPrepared";
    }
    return {};
}

domain::ConnectionState connection_for_error(const ApiError& error) {
    switch (error.kind()) {
        case ApiError::Kind::Unreachable:
            return domain::ConnectionState::Offline;
        case ApiError::Kind::Busy:
        case ApiError::Kind::ServerProblem:
            return domain::ConnectionState::ServerUnavailable;
        case ApiError::Kind::Revoked:
        case ApiError::Kind::Refused:
        case ApiError::Kind::UnexpectedResponse:
        case ApiError::Kind::RequestNotPrepared:
            break;
    }
    return domain::ConnectionState::Online;
}

}  // namespace api
