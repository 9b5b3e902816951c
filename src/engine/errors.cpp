#include "engine/errors.h"

#include <stdexcept>
#include <string_view>

#include "base/error_text.h"
#include "base/joined_text.h"
#include "domain/product.h"

namespace engine {

namespace {

// Store and AppUsage take their payload's text.
base::ErrorText engine_text(EngineError::Kind kind) {
    using Kind = EngineError::Kind;
    switch (kind) {
        case Kind::Store:
            return {"Store", ""};
        case Kind::AppUsage:
            return {"AppUsage", ""};
        case Kind::NotEnrolled:
            return {"NotEnrolled", "Enroll this computer before starting the timer."};
        case Kind::Revoked:
            return {"Revoked", "This device was revoked. Ask for a new invitation link."};
        case Kind::PendingUploads:
            return {"PendingUploads",
                    base::joined<"Wait until ", domain::kProductName,
                                 " finishes uploading your time and screenshots, then "
                                 "connect again.">};
        case Kind::StateUnreadable:
            return {"StateUnreadable",
                    base::joined<domain::kProductName, " cannot read its data on this computer.">};
        case Kind::SetAsideFailed:
            return {"SetAsideFailed",
                    base::joined<domain::kProductName,
                                 " could not move its old data. Check that the disk has free space "
                                 "and try again.">};
        case Kind::NoteLocked:
            return {"NoteLocked", "Pause the timer to change the note."};
        case Kind::InstallingUpdate:
            return {"InstallingUpdate",
                    base::joined<domain::kProductName,
                                 " is installing an update. Try again in a moment.">};
        case Kind::PreviewSent:
            return {"PreviewSent", "This screenshot was already sent."};
        case Kind::Poisoned:
            return {"Poisoned", "internal state lock is poisoned"};
    }
    return {"Poisoned", "internal state lock is poisoned"};
}

base::ErrorText plan_text(PlanError::Kind kind) {
    using Kind = PlanError::Kind;
    switch (kind) {
        case Kind::InvalidDay:
            return {"InvalidDay", "the day is not a valid date"};
        case Kind::InvalidOffset:
            return {"InvalidOffset", "the time zone offset is not valid"};
        case Kind::Poisoned:
            return {"Poisoned", "the local database lock is poisoned"};
        case Kind::NotConnected:
            return {"NotConnected", "you are not connected to a server"};
        case Kind::InvalidWeekday:
            return {"InvalidWeekday", "the day of the week is not valid"};
        case Kind::InvalidBreakLength:
            return {"InvalidBreakLength", "a break lasts from 1 minute to 24 hours"};
        case Kind::NoticeUnknownToServer:
            return {"NoticeUnknownToServer",
                    "Your organization's server does not have this privacy notice yet. Ask the "
                    "owner to update the server, then try again."};
        case Kind::TooManyRoutines:
            return {"TooManyRoutines",
                    "you can keep at most 50 routines, since a routine file holds no more. "
                    "Delete some to make room."};
        case Kind::TooManyBlocks:
            return {"TooManyBlocks",
                    "a routine can have at most 100 blocks, since a routine file holds no more. "
                    "Delete some to make room."};
    }
    return {"InvalidDay", "the day is not a valid date"};
}

}  // namespace

EngineError::EngineError(Kind kind) : kind_(kind) {
    if (kind == Kind::Store || kind == Kind::AppUsage) {
        throw std::logic_error("EngineError Store and AppUsage need their payload");
    }
}

const StoreError* EngineError::database_cause() const {
    const StoreError* error = store();
    return error != nullptr && error->kind() == StoreError::Kind::Database ? error : nullptr;
}

std::string EngineError::user_text() const {
    if (const auto* error = store()) return error->user_text();
    if (const auto* error = app_usage()) return error->user_text();
    return std::string(engine_text(kind_).text);
}

std::string EngineError::debug_text() const {
    if (const auto* error = store()) return "Store(" + error->debug_text() + ")";
    if (const auto* error = app_usage()) return "AppUsage(" + error->debug_text() + ")";
    return std::string(engine_text(kind_).name);
}

std::string PlanError::user_text() const { return std::string(plan_text(kind).text); }

std::string PlanError::debug_text() const { return std::string(plan_text(kind).name); }

std::string PlanFailure::user_text() const {
    if (const auto* error = store_error()) return error->user_text();
    return std::get<PlanError>(payload_).user_text();
}

std::string PlanFailure::debug_text() const {
    if (const auto* error = store_error()) return "Store(" + error->debug_text() + ")";
    return std::get<PlanError>(payload_).debug_text();
}

std::string StartupError::debug_text() const { return "Engine(" + error_.debug_text() + ")"; }

}  // namespace engine
