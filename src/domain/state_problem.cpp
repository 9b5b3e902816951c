#include "domain/state_problem.h"

namespace domain {

std::string_view state_problem_name(StateProblem problem) {
    switch (problem) {
        case StateProblem::DatabaseUnreadable:
            return "database_unreadable";
        case StateProblem::DatabaseUnavailable:
            return "database_unavailable";
        case StateProblem::EnrollmentInvalid:
            return "enrollment_invalid";
        case StateProblem::ServerNotAllowed:
            return "server_not_allowed";
        case StateProblem::QueueWithoutOrganization:
            return "queue_without_organization";
        case StateProblem::CredentialMissing:
            return "credential_missing";
        case StateProblem::KeychainUnavailable:
            return "keychain_unavailable";
        case StateProblem::ClientUnavailable:
            return "client_unavailable";
    }
    return "database_unreadable";
}

}  // namespace domain
