#include "app/plans/routine_file_error.h"

namespace app {

std::string routine_file_error_text(RoutineFileError error) {
    switch (error) {
        case RoutineFileError::Poisoned:
            return "the local database lock is poisoned";
        case RoutineFileError::DialogFailed:
            return "the file dialog stopped unexpectedly. Try again.";
        case RoutineFileError::NotAFile:
            return "the chosen location is not a file on this computer";
        case RoutineFileError::ImportClosed:
            return "this import is no longer open. Choose the file again.";
        case RoutineFileError::WriteFailed:
            return "the routines could not be written to that file";
        case RoutineFileError::PrepareFailed:
            return "the routines could not be prepared for export";
    }
    return "the routines could not be prepared for export";
}

}  // namespace app
