#pragma once
// The program's error values and the exact texts the member sees.
//
// A command answers its error's user_text() and nothing else; background
// work turns the same text into the engine's last problem text. debug_text()
// is the diagnostic form (variant name, payload in parentheses) and never
// reaches the front end.
#include <optional>
#include <string>
#include <variant>

#include "activity/app_usage_error.h"
#include "base/sealed_box.h"
#include "domain/store_error.h"

namespace engine {

using base::SealError;
using domain::StoreError;

using activity::AppUsageError;

class EngineError {
  public:
    enum class Kind {
        Store,
        AppUsage,
        NotEnrolled,
        Revoked,
        PendingUploads,
        StateUnreadable,
        SetAsideFailed,
        NoteLocked,
        InstallingUpdate,
        PreviewSent,
        Poisoned,
    };

    EngineError(StoreError error) : kind_(Kind::Store), payload_(std::move(error)) {}  // NOLINT
    EngineError(AppUsageError error) : kind_(Kind::AppUsage), payload_(error) {}       // NOLINT
    // A variant without payload; Store and AppUsage must be built from their errors.
    explicit EngineError(Kind kind);

    static EngineError poisoned() { return EngineError(Kind::Poisoned); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const StoreError* store() const { return std::get_if<StoreError>(&payload_); }
    [[nodiscard]] const AppUsageError* app_usage() const {
        return std::get_if<AppUsageError>(&payload_);
    }
    // The database error this one wraps, if any: its underlying cause.
    [[nodiscard]] const StoreError* database_cause() const;

    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const EngineError&) const = default;

  private:
    Kind kind_;
    std::variant<std::monostate, StoreError, AppUsageError> payload_;
};

// A refused day-plan, break or routine request. Each kind is also an error
// of its own (PlanError::InvalidDay), which stands wherever the error is
// expected.
struct PlanError {
    enum class Kind {
        InvalidDay,
        InvalidOffset,
        Poisoned,
        NotConnected,
        InvalidWeekday,
        InvalidBreakLength,
        NoticeUnknownToServer,
        TooManyRoutines,
        TooManyBlocks,
    };
    Kind kind;

    static const PlanError InvalidDay;
    static const PlanError InvalidOffset;
    static const PlanError Poisoned;
    static const PlanError NotConnected;
    static const PlanError InvalidWeekday;
    static const PlanError InvalidBreakLength;
    static const PlanError NoticeUnknownToServer;
    static const PlanError TooManyRoutines;
    static const PlanError TooManyBlocks;

    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const PlanError&) const = default;
};

inline constexpr PlanError PlanError::InvalidDay{Kind::InvalidDay};
inline constexpr PlanError PlanError::InvalidOffset{Kind::InvalidOffset};
inline constexpr PlanError PlanError::Poisoned{Kind::Poisoned};
inline constexpr PlanError PlanError::NotConnected{Kind::NotConnected};
inline constexpr PlanError PlanError::InvalidWeekday{Kind::InvalidWeekday};
inline constexpr PlanError PlanError::InvalidBreakLength{Kind::InvalidBreakLength};
inline constexpr PlanError PlanError::NoticeUnknownToServer{Kind::NoticeUnknownToServer};
inline constexpr PlanError PlanError::TooManyRoutines{Kind::TooManyRoutines};
inline constexpr PlanError PlanError::TooManyBlocks{Kind::TooManyBlocks};

// The failure of a day-plan operation: a plan error or the store's error,
// kept as a value until the command answers it with user_text().
class PlanFailure {
  public:
    PlanFailure(PlanError error) : payload_(error) {}              // NOLINT
    PlanFailure(StoreError error) : payload_(std::move(error)) {}  // NOLINT

    [[nodiscard]] const StoreError* store_error() const {
        return std::get_if<StoreError>(&payload_);
    }

    // The exact text the member sees.
    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const PlanFailure&) const = default;

  private:
    std::variant<PlanError, StoreError> payload_;
};

// Why the engine could not start; the data folder's own failures are the
// application's (app::DataFolderError), which knows the platform's folders.
class StartupError {
  public:
    static StartupError engine(EngineError error) { return StartupError(std::move(error)); }

    [[nodiscard]] const StoreError* database_cause() const { return error_.database_cause(); }
    [[nodiscard]] std::string user_text() const { return error_.user_text(); }
    [[nodiscard]] std::string debug_text() const;

  private:
    explicit StartupError(EngineError error) : error_(std::move(error)) {}
    EngineError error_;
};

}  // namespace engine
