#pragma once
// The error of enrollment preview and confirmation. Commands never hand it
// to the front end as a value: they answer user_text().
#include <string>
#include <variant>

#include "api/credential.h"
#include "api/error.h"
#include "engine/errors.h"
#include "enrollment/invitation_link.h"

namespace enrollment {

class EnrollmentError {
  public:
    enum class Kind {
        Link,
        Api,
        Credentials,
        Engine,
        NoticeTooOld,
        NoticeMissingOnServer,
        KeyChanged,
    };

    EnrollmentError(LinkProblem problem) : kind_(Kind::Link), payload_(problem) {}  // NOLINT
    EnrollmentError(api::ApiError error)
        : kind_(Kind::Api), payload_(std::move(error)) {}  // NOLINT
    EnrollmentError(api::CredentialProblem problem)        // NOLINT
        : kind_(Kind::Credentials), payload_(problem) {}
    EnrollmentError(engine::EngineError error)  // NOLINT
        : kind_(Kind::Engine), payload_(std::move(error)) {}
    // One of the kinds that carry nothing.
    explicit EnrollmentError(Kind kind) : kind_(kind) {}

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const api::ApiError* api() const { return std::get_if<api::ApiError>(&payload_); }
    [[nodiscard]] const LinkProblem* link() const { return std::get_if<LinkProblem>(&payload_); }

    [[nodiscard]] std::string user_text() const;

  private:
    Kind kind_;
    std::variant<std::monostate, LinkProblem, api::ApiError, api::CredentialProblem,
                 engine::EngineError>
        payload_;
};

}  // namespace enrollment
