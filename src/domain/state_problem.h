#pragma once
// Why the local data cannot be used: the store finds it on opening, the
// engine keeps it and runs on an in-memory store meanwhile, the status and
// the recovery sheet show it.
#include <string_view>

namespace domain {

enum class StateProblem {
    DatabaseUnreadable,
    DatabaseUnavailable,
    EnrollmentInvalid,
    ServerNotAllowed,
    QueueWithoutOrganization,
    CredentialMissing,
    KeychainUnavailable,
    ClientUnavailable,
};

// "database_unreadable", … : the problem's name, also its failure code.
[[nodiscard]] std::string_view state_problem_name(StateProblem problem);

}  // namespace domain
