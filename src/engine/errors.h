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
#include "store/store_error.h"

namespace engine {

using base::SealError;
using store::StoreError;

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

enum class PlanError {
    InvalidDay,
    InvalidOffset,
    Poisoned,
    NotConnected,
    InvalidWeekday,
    InvalidBreakLength,
    NoticeUnknownToServer,
};
[[nodiscard]] std::string user_text(PlanError error);
[[nodiscard]] std::string debug_text(PlanError error);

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

class StartupError {
  public:
    enum class Kind { DataDir, Engine };
    static StartupError data_dir(std::string reason) { return StartupError(std::move(reason)); }
    static StartupError engine(EngineError error) { return StartupError(std::move(error)); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const StoreError* database_cause() const;
    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;

  private:
    explicit StartupError(std::string reason) : kind_(Kind::DataDir), payload_(std::move(reason)) {}
    explicit StartupError(EngineError error) : kind_(Kind::Engine), payload_(std::move(error)) {}
    Kind kind_;
    std::variant<std::string, EngineError> payload_;
};

}  // namespace engine
