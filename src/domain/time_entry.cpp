#include "domain/time_entry.h"

namespace domain {

namespace {

constexpr RejectionReason kRejectionReasons[] = {
    RejectionReason::Overlap,     RejectionReason::ClosedEntry,   RejectionReason::BeforeEnrollment,
    RejectionReason::InFuture,    RejectionReason::EditedInPanel, RejectionReason::DeletedInPanel,
    RejectionReason::OtherDevice, RejectionReason::InvalidTimes,  RejectionReason::Other,
};

}  // namespace

std::string_view rejection_code(RejectionReason reason) {
    switch (reason) {
        case RejectionReason::Overlap:
            return "time_entry_overlap";
        case RejectionReason::ClosedEntry:
            return "time_entry_frozen";
        case RejectionReason::BeforeEnrollment:
            return "time_entry_before_enrollment";
        case RejectionReason::InFuture:
            return "time_entry_in_future";
        case RejectionReason::EditedInPanel:
            return "time_entry_edited";
        case RejectionReason::DeletedInPanel:
            return "time_entry_deleted";
        case RejectionReason::OtherDevice:
            return "time_entry_conflict";
        case RejectionReason::InvalidTimes:
            return "invalid_interval";
        case RejectionReason::Other:
            return "other";
    }
    return "other";
}

RejectionReason rejection_reason_from_code(std::string_view stored_code) {
    for (const RejectionReason reason : kRejectionReasons) {
        if (rejection_code(reason) == stored_code) return reason;
    }
    return RejectionReason::Other;
}

std::string_view status_reason(RejectionReason reason) {
    switch (reason) {
        case RejectionReason::Overlap:
            return "overlap";
        case RejectionReason::ClosedEntry:
            return "closed_entry";
        case RejectionReason::BeforeEnrollment:
            return "before_enrollment";
        case RejectionReason::InFuture:
            return "in_future";
        case RejectionReason::EditedInPanel:
            return "edited_in_panel";
        case RejectionReason::DeletedInPanel:
            return "deleted_in_panel";
        case RejectionReason::OtherDevice:
            return "other_device";
        case RejectionReason::InvalidTimes:
            return "invalid_times";
        case RejectionReason::Other:
            return "other";
    }
    return "other";
}

}  // namespace domain
