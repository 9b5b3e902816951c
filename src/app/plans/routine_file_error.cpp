#include "app/plans/routine_file_error.h"

namespace app {

std::string RoutineFileError::user_text() const {
    switch (kind_) {
        case Kind::Poisoned:
            return "the local database lock is poisoned";
        case Kind::DialogFailed:
            return "the file dialog stopped unexpectedly. Try again.";
        case Kind::NotAFile:
            return "the chosen location is not a file on this computer";
        case Kind::ImportClosed:
            return "this import is no longer open. Choose the file again.";
        case Kind::WriteFailed:
            return "the routines could not be written to that file";
        case Kind::PrepareFailed:
            return "the routines could not be prepared for export";
    }
    return "the routines could not be prepared for export";
}

}  // namespace app
