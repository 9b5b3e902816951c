#pragma once
// The error of the routine-file commands.
#include <string>

namespace app {

enum class RoutineFileError {
    Poisoned,
    DialogFailed,
    NotAFile,
    ImportClosed,
    WriteFailed,
    PrepareFailed
};

[[nodiscard]] std::string routine_file_error_text(RoutineFileError error);

}  // namespace app
