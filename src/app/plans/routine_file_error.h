#pragma once
// The error of the routine-file commands.
#include <string>

namespace app {

class RoutineFileError {
  public:
    enum class Kind {
        Poisoned,
        DialogFailed,
        NotAFile,
        ImportClosed,
        WriteFailed,
        PrepareFailed,
    };

    explicit RoutineFileError(Kind kind) : kind_(kind) {}

    [[nodiscard]] Kind kind() const { return kind_; }
    // The text the member sees.
    [[nodiscard]] std::string user_text() const;

  private:
    Kind kind_;
};

}  // namespace app
