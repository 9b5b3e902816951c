#include "enrollment/error.h"

#include "base/joined_text.h"
#include "domain/product.h"

namespace enrollment {

std::string EnrollmentError::user_text() const {
    switch (kind_) {
        case Kind::Link:
            return std::get<LinkProblem>(payload_).user_text();
        case Kind::Api:
            return std::get<api::ApiError>(payload_).user_text();
        case Kind::Credentials:
            return api::credential_problem_text(std::get<api::CredentialProblem>(payload_));
        case Kind::Engine:
            return std::get<engine::EngineError>(payload_).user_text();
        case Kind::NoticeTooOld:
            return base::joined<"This version of ", domain::kProductName,
                                " shows an older privacy notice. Install the "
                                "latest version from the invitation page.">;
        case Kind::NoticeMissingOnServer:
            return "Your organization's server does not have the privacy notice of this version "
                   "yet. Ask the owner to update the server, then try again.";
        case Kind::KeyChanged:
            return "The organization key changed since you reviewed it. Do not continue and tell "
                   "the organization owner.";
    }
    return "The server sent an unexpected response.";
}

}  // namespace enrollment
