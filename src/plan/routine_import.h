#pragma once
// Reading and checking a routine file: every routine and block is checked
// against the file's rules, every problem is reported with where it was
// found, and what passes becomes routines ready to store, each with the
// Exchange record that lets a later export write the file's extras back.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/routine_file.h"

namespace plan {

inline constexpr std::size_t kLargestRoutineFile = 1'048'576;

enum class NoteCode { SoftAsFixed, RestAsPersonal, PomodoroNotUsed };

// A block that comes in otherwise than the file describes it.
struct ImportNote {
    NoteCode code = NoteCode::SoftAsFixed;
    std::string block;  // the block's trimmed name
    bool operator==(const ImportNote&) const = default;
};

enum class IssueCode {
    Missing,
    WrongType,
    BadTime,
    OutOfRange,
    TooManyRoutines,
    TooManyBlocks,
    EmptyId,
    DuplicateId,
    EmptyName,
    NameTooLong,
    UnknownDay,
    RepeatedDay,
    DayInTwoRoutines,
    UnknownCategory,
    UnknownPlacement,
    MissingStart,
    MissingLength,
    EndBeforeStart,
    CrossesMidnight,
    Overlaps,
};

struct ImportIssue {
    IssueCode code = IssueCode::Missing;
    // The field, day, category or placement the issue names, where it names one.
    std::string text{};
    std::uint32_t minimum = 0;  // OutOfRange
    std::uint32_t maximum = 0;  // OutOfRange, TooManyRoutines, TooManyBlocks
    bool operator==(const ImportIssue&) const = default;
};

struct ImportProblem {
    std::optional<std::string> routine;  // the routine's label, none outside any routine
    std::optional<std::string> block;    // the block's label, none outside any block
    ImportIssue issue;
    bool operator==(const ImportProblem&) const = default;
};

enum class ImportErrorKind {
    TooLarge,
    Unreadable,
    NotJson,
    NotRoutineFile,
    UnsupportedVersion,
    Invalid
};

struct ImportError {
    ImportErrorKind kind = ImportErrorKind::Unreadable;
    std::string version{};                  // UnsupportedVersion: the value as compact JSON
    std::vector<ImportProblem> problems{};  // Invalid: every problem, in the order found
};

// One routine of the file, ready to be stored.
struct PreparedRoutine {
    Routine routine;
    std::vector<ImportNote> notes;
    Exchange exchange;
    bool replaces = false;  // a stored routine has the routine's id
};

// One routine as the preview shows it.
struct ImportedRoutine {
    std::string name;
    std::uint8_t days = 0;
    Blocks blocks;
    std::optional<std::string> replaces;  // the current name of the stored routine it replaces
    std::vector<ImportNote> notes;
};

struct RoutineFileContent {
    std::vector<PreparedRoutine> prepared;
    std::vector<ImportedRoutine> preview;  // the same routines, in the same (file) order
};

// The file's text: at most kLargestRoutineFile bytes (one more is read to
// tell), valid UTF-8. Fails with TooLarge before any look at the content,
// Unreadable when opening or reading fails or the path is not a regular file
// (a folder, a named pipe, a device, a symbolic link), NotJson for
// bytes that are not UTF-8.
[[nodiscard]] std::expected<std::string, ImportError> read_routine_file_text(
    const std::filesystem::path& path);

// Reads and checks the document against the stored routines (with their
// exchange records, in name order). Fails with NotJson, NotRoutineFile,
// UnsupportedVersion or Invalid; new ids come from base::new_uuid_v4.
[[nodiscard]] std::expected<RoutineFileContent, ImportError> read_routine_file(
    std::string_view text, const std::vector<RoutineWithExchange>& stored);

// The answer's parts: the "error" object of a rejected pick, and one
// previewed routine {"name","days","blocks","replaces","notes"}.
[[nodiscard]] base::OrderedJson import_error_json(const ImportError& error);
[[nodiscard]] base::OrderedJson imported_routine_json(const ImportedRoutine& routine);

}  // namespace plan
