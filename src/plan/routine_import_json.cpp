// The JSON of a pick's answer: the rejected file's error, the previewed
// routines and their notes.
#include "plan/routine_import.h"

namespace plan {

namespace {

using base::OrderedJson;

std::string_view error_kind_name(ImportErrorKind kind) {
    switch (kind) {
        case ImportErrorKind::TooLarge:
            return "tooLarge";
        case ImportErrorKind::Unreadable:
            return "unreadable";
        case ImportErrorKind::NotJson:
            return "notJson";
        case ImportErrorKind::NotRoutineFile:
            return "notRoutineFile";
        case ImportErrorKind::UnsupportedVersion:
            return "unsupportedVersion";
        case ImportErrorKind::Invalid:
            return "invalid";
    }
    return "invalid";
}

std::string_view note_code_name(NoteCode code) {
    switch (code) {
        case NoteCode::SoftAsFixed:
            return "softAsFixed";
        case NoteCode::RestAsPersonal:
            return "restAsPersonal";
        case NoteCode::PomodoroNotUsed:
            return "pomodoroNotUsed";
    }
    return "softAsFixed";
}

// The issue's code and the name of the member that carries its text, if any.
std::pair<std::string_view, std::string_view> issue_names(IssueCode code) {
    switch (code) {
        case IssueCode::Missing:
            return {"missing", "field"};
        case IssueCode::WrongType:
            return {"wrongType", "field"};
        case IssueCode::BadTime:
            return {"badTime", "field"};
        case IssueCode::OutOfRange:
            return {"outOfRange", "field"};
        case IssueCode::TooManyRoutines:
            return {"tooManyRoutines", ""};
        case IssueCode::TooManyBlocks:
            return {"tooManyBlocks", ""};
        case IssueCode::EmptyId:
            return {"emptyId", ""};
        case IssueCode::DuplicateId:
            return {"duplicateId", ""};
        case IssueCode::EmptyName:
            return {"emptyName", ""};
        case IssueCode::NameTooLong:
            return {"nameTooLong", ""};
        case IssueCode::UnknownDay:
            return {"unknownDay", "day"};
        case IssueCode::RepeatedDay:
            return {"repeatedDay", "day"};
        case IssueCode::DayInTwoRoutines:
            return {"dayInTwoRoutines", "day"};
        case IssueCode::UnknownCategory:
            return {"unknownCategory", "category"};
        case IssueCode::UnknownPlacement:
            return {"unknownPlacement", "placement"};
        case IssueCode::MissingStart:
            return {"missingStart", ""};
        case IssueCode::MissingLength:
            return {"missingLength", ""};
        case IssueCode::EndBeforeStart:
            return {"endBeforeStart", ""};
        case IssueCode::CrossesMidnight:
            return {"crossesMidnight", ""};
        case IssueCode::Overlaps:
            return {"overlaps", ""};
    }
    return {"missing", "field"};
}

OrderedJson optional_text(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson issue_json(const ImportIssue& issue) {
    const auto [code, text_key] = issue_names(issue.code);
    OrderedJson object = OrderedJson::object();
    object["code"] = std::string(code);
    if (!text_key.empty()) object[std::string(text_key)] = issue.text;
    if (issue.code == IssueCode::OutOfRange) object["minimum"] = issue.minimum;
    if (issue.code == IssueCode::OutOfRange || issue.code == IssueCode::TooManyRoutines ||
        issue.code == IssueCode::TooManyBlocks) {
        object["maximum"] = issue.maximum;
    }
    return object;
}

}  // namespace

OrderedJson import_error_json(const ImportError& error) {
    OrderedJson object = OrderedJson::object();
    object["kind"] = std::string(error_kind_name(error.kind));
    if (error.kind == ImportErrorKind::UnsupportedVersion) object["version"] = error.version;
    if (error.kind == ImportErrorKind::Invalid) {
        OrderedJson problems = OrderedJson::array();
        for (const ImportProblem& problem : error.problems) {
            OrderedJson entry = OrderedJson::object();
            entry["routine"] = optional_text(problem.routine);
            entry["block"] = optional_text(problem.block);
            entry["issue"] = issue_json(problem.issue);
            problems.push_back(std::move(entry));
        }
        object["problems"] = std::move(problems);
    }
    return object;
}

OrderedJson imported_routine_json(const ImportedRoutine& routine) {
    OrderedJson object = OrderedJson::object();
    object["name"] = routine.name;
    object["days"] = routine.days;
    json_field_blocks(object, routine.blocks);
    object["replaces"] = optional_text(routine.replaces);
    OrderedJson notes = OrderedJson::array();
    for (const ImportNote& note : routine.notes) {
        OrderedJson entry = OrderedJson::object();
        entry["code"] = std::string(note_code_name(note.code));
        entry["block"] = note.block;
        notes.push_back(std::move(entry));
    }
    object["notes"] = std::move(notes);
    return object;
}

}  // namespace plan
