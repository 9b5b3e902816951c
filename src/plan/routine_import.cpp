#include "plan/routine_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <unordered_set>

#include "base/json_text.h"
#include "base/strict_json.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "base/value_reader.h"

namespace plan {

namespace {

using Json = nlohmann::json;

constexpr std::uint32_t kDayMinutes = 1440;
constexpr std::uint32_t kDefaultDayStart = 480;
constexpr std::size_t kLongestName = 80;

const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string item_label(const Json& object, std::size_t position) {
    for (const auto key : {"name", "id"}) {
        if (const Json* value = member(object, key); value != nullptr && value->is_string()) {
            auto text = std::string(base::trim_white_space(value->get_ref<const std::string&>()));
            if (!text.empty()) return text;
        }
    }
    return '#' + std::to_string(position);
}

class ProblemList {
  public:
    void add(ImportIssue issue) {
        problems_.push_back(ImportProblem{routine_, block_, std::move(issue)});
    }
    void add(IssueCode code, std::string text = {}) {
        add(ImportIssue{code, std::move(text), 0, 0});
    }
    void set_routine(std::optional<std::string> label) { routine_ = std::move(label); }
    void set_block(std::optional<std::string> label) { block_ = std::move(label); }
    [[nodiscard]] std::size_t size() const { return problems_.size(); }
    [[nodiscard]] std::vector<ImportProblem> take() { return std::move(problems_); }

  private:
    std::vector<ImportProblem> problems_;
    std::optional<std::string> routine_;
    std::optional<std::string> block_;
};

std::optional<std::string> check_name(const Json* value, ProblemList& problems) {
    if (value == nullptr) return problems.add(IssueCode::Missing, "name"), std::nullopt;
    if (!value->is_string()) return problems.add(IssueCode::WrongType, "name"), std::nullopt;
    auto name = std::string(base::trim_white_space(value->get_ref<const std::string&>()));
    if (name.empty()) return problems.add(IssueCode::EmptyName), std::nullopt;
    if (base::utf8_length(name) > kLongestName)
        return problems.add(IssueCode::NameTooLong), std::nullopt;
    return name;
}

// A clock time; `ends` also takes "24:00", the end of the day, which the
// agent's own files write for a block that runs to midnight.
struct TimeMember {
    bool present = false;
    std::optional<std::uint32_t> minute;
};
TimeMember read_time_member(const Json& object, std::string_view key, ProblemList& problems,
                            bool ends = false) {
    const Json* value = member(object, key);
    if (value == nullptr) return {};
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (auto minute = parse_time_of_day(text)) return {true, minute};
        if (ends && text == "24:00") return {true, kDayMinutes};
    }
    problems.add(IssueCode::BadTime, std::string(key));
    return {true, std::nullopt};
}

// A whole number from `minimum` to 1440; none when absent or refused (a
// refusal adds its problem; `failed` tells the two apart).
std::optional<std::uint32_t> read_minutes_member(const Json& object, std::string_view key,
                                                 std::uint32_t minimum, ProblemList& problems,
                                                 bool& failed) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number_unsigned() &&
        !(value->is_number_integer() && value->get<std::int64_t>() >= 0)) {
        problems.add(IssueCode::WrongType, std::string(key));
        failed = true;
        return std::nullopt;
    }
    const auto number = value->get<std::uint64_t>();
    if (number < minimum || number > kDayMinutes) {
        problems.add(ImportIssue{IssueCode::OutOfRange, std::string(key), minimum, kDayMinutes});
        failed = true;
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

struct FilePomodoro {
    std::uint32_t focus = 0;
    std::uint32_t pause = 0;
    std::uint32_t long_pause = 0;
    std::uint32_t every = 0;
    std::optional<std::uint32_t> count;
};

// The Pomodoro of a block when the file gives a usable one.
std::optional<FilePomodoro> read_pomodoro(const Json& block, ProblemList& problems) {
    const Json* value = member(block, "pomodoro");
    if (value == nullptr) return std::nullopt;
    if (!value->is_object()) return problems.add(IssueCode::WrongType, "pomodoro"), std::nullopt;
    bool failed = false;
    const auto focus = read_minutes_member(*value, "focusMinutes", 1, problems, failed);
    const auto pause = read_minutes_member(*value, "breakMinutes", 0, problems, failed);
    const auto long_pause = read_minutes_member(*value, "longBreakMinutes", 0, problems, failed);
    const auto every = read_minutes_member(*value, "longBreakEvery", 0, problems, failed);
    const auto count = read_minutes_member(*value, "count", 1, problems, failed);
    if (member(*value, "focusMinutes") == nullptr)
        problems.add(IssueCode::Missing, "focusMinutes"), failed = true;
    if (member(*value, "breakMinutes") == nullptr)
        problems.add(IssueCode::Missing, "breakMinutes"), failed = true;
    if (failed) return std::nullopt;
    return FilePomodoro{*focus, *pause, long_pause.value_or(*pause), every.value_or(0), count};
}

std::uint64_t pomodoro_length(const FilePomodoro& p) {
    const std::uint64_t n = *p.count;
    std::uint64_t total = n * p.focus;
    for (std::uint64_t i = 1; i < n; ++i)
        total += (p.every > 0 && i % p.every == 0) ? p.long_pause : p.pause;
    return total;
}

std::string word_of(const Json& value) {
    return value.is_string() ? value.get<std::string>() : base::json_text(value);
}

// The layout of one routine's blocks.
struct Layout {
    std::uint32_t cursor = kDefaultDayStart;
    std::optional<std::uint32_t> previous_end;
};

std::uint32_t first_cursor(const Json& routine, const Json* blocks) {
    if (const Json* start = member(routine, "dayStart"); start != nullptr && start->is_string()) {
        if (auto minute = parse_time_of_day(start->get_ref<const std::string&>())) return *minute;
    }
    if (blocks != nullptr && blocks->is_array()) {
        for (const Json& block : *blocks) {
            if (!block.is_object()) continue;
            const Json* placement = member(block, "placement");
            const Json* start = member(block, "start");
            if (placement == nullptr || start == nullptr || !placement->is_string() ||
                !start->is_string())
                continue;
            const auto& word = placement->get_ref<const std::string&>();
            if (word != "fixed" && word != "soft") continue;
            if (auto minute = parse_time_of_day(start->get_ref<const std::string&>()))
                return *minute;
        }
    }
    return kDefaultDayStart;
}

struct BuiltRoutine {
    Blocks blocks;
    std::vector<ImportNote> notes;
    std::map<std::string, BlockOrigin> origins;
    std::unordered_set<std::string> ids;
};

void build_block(const Json& object, Block block, const std::optional<FilePomodoro>& pomodoro,
                 BuiltRoutine& built) {
    std::optional<std::string> id;
    if (const Json* extension = member(object, "x-halyx");
        extension != nullptr && extension->is_object()) {
        if (const Json* given = member(*extension, "id"); given != nullptr && given->is_string()) {
            id = block_id_from_text(given->get_ref<const std::string&>());
        }
        if (const Json* part = member(*extension, "part"); part != nullptr && !part->is_null()) {
            static constexpr std::array<std::string_view, 2> kParts{"first", "second"};
            if (auto index = base::reader::read_name(*part, kParts))
                block.part = static_cast<BlockPart>(*index);
        }
        if (const Json* shortened = member(*extension, "shortened");
            shortened != nullptr && shortened->is_boolean()) {
            block.shortened = shortened->get<bool>();
        }
    }
    // Ids are unique within a routine; a repeated one gives way to a new id.
    if (!id || built.ids.contains(*id)) id = base::new_uuid_v4();
    block.id = *id;
    built.ids.insert(block.id);
    if (pomodoro) {
        if (block.kind == BlockKind::Work && pomodoro->focus >= 5 && pomodoro->focus <= 120 &&
            pomodoro->pause >= 1 && pomodoro->pause <= 60) {
            block.pomodoro = Pomodoro{pomodoro->focus, pomodoro->pause};
        } else {
            built.notes.push_back(ImportNote{NoteCode::PomodoroNotUsed, block.name});
        }
    }
    Json original = object;
    original.erase("x-halyx");
    built.origins.insert_or_assign(block.id, BlockOrigin{std::move(original), block});
    built.blocks.push_back(std::move(block));
}

void check_block(const Json& value, std::size_t k, Layout& layout, ProblemList& problems,
                 BuiltRoutine& built) {
    if (!value.is_object()) {
        problems.set_block('#' + std::to_string(k + 1));
        problems.add(IssueCode::WrongType, "block");
        return;
    }
    problems.set_block(item_label(value, k + 1));
    const std::size_t before = problems.size();
    std::vector<ImportNote> notes;
    Block block;

    auto name = check_name(member(value, "name"), problems);
    if (name) block.name = *name;

    if (const Json* category = member(value, "category"); category == nullptr) {
        problems.add(IssueCode::Missing, "category");
    } else if (*category == "work" || *category == "meal" || *category == "personal") {
        block.kind = *category == "work"   ? BlockKind::Work
                     : *category == "meal" ? BlockKind::Meal
                                           : BlockKind::Personal;
    } else if (*category == "rest") {
        block.kind = BlockKind::Personal;
        notes.push_back(ImportNote{NoteCode::RestAsPersonal, block.name});
    } else {
        problems.add(IssueCode::UnknownCategory, word_of(*category));
    }

    if (const Json* placement = member(value, "placement"); placement == nullptr) {
        problems.add(IssueCode::Missing, "placement");
    } else if (*placement == "flexible" || *placement == "fixed") {
        block.placement = *placement == "fixed" ? Placement::Fixed : Placement::Flexible;
    } else if (*placement == "soft") {
        block.placement = Placement::Fixed;
        notes.push_back(ImportNote{NoteCode::SoftAsFixed, block.name});
    } else {
        problems.add(IssueCode::UnknownPlacement, word_of(*placement));
    }

    const TimeMember start = read_time_member(value, "start", problems);
    const TimeMember end = read_time_member(value, "end", problems, true);
    const auto pomodoro = read_pomodoro(value, problems);
    if (block.placement == Placement::Fixed && !start.present &&
        member(value, "placement") != nullptr) {
        problems.add(IssueCode::MissingStart);
    }
    if (problems.size() > before) return;

    std::uint64_t length = 0;
    if (member(value, "minutes") != nullptr) {
        bool failed = false;
        const auto minutes = read_minutes_member(value, "minutes", 1, problems, failed);
        if (failed) return;
        length = *minutes;
    } else if (start.minute && end.minute) {
        if (*end.minute <= *start.minute) return problems.add(IssueCode::EndBeforeStart);
        length = *end.minute - *start.minute;
    } else if (pomodoro && pomodoro->count) {
        length = pomodoro_length(*pomodoro);
        if (length > kDayMinutes) return problems.add(IssueCode::CrossesMidnight);
    } else {
        return problems.add(IssueCode::MissingLength);
    }
    const std::uint32_t first = block.placement == Placement::Fixed
                                    ? *start.minute
                                    : std::max(layout.cursor, start.minute.value_or(0));
    // A block may run to midnight (an end of 24:00) but not past it.
    if (first + length > kDayMinutes) return problems.add(IssueCode::CrossesMidnight);
    if (layout.previous_end && first < *layout.previous_end)
        return problems.add(IssueCode::Overlaps);
    block.start = first;
    block.end = static_cast<std::uint32_t>(first + length);

    built.notes.insert(built.notes.end(), notes.begin(), notes.end());
    layout.cursor = block.end;
    layout.previous_end = block.end;
    build_block(value, std::move(block), pomodoro, built);
}

struct CheckedRoutine {
    PreparedRoutine prepared;
    std::string id_text;
};

std::optional<CheckedRoutine> check_routine(const Json& value, std::size_t position,
                                            const Json& file_kept,
                                            const std::vector<RoutineWithExchange>& stored,
                                            ProblemList& problems) {
    problems.set_block(std::nullopt);
    problems.set_routine(std::nullopt);
    if (!value.is_object()) {
        problems.set_routine('#' + std::to_string(position + 1));
        problems.add(IssueCode::WrongType, "routine");
        return std::nullopt;
    }
    problems.set_routine(item_label(value, position + 1));
    const std::size_t before = problems.size();

    std::optional<std::string> id_text;
    if (const Json* id = member(value, "id"); id == nullptr) {
        problems.add(IssueCode::Missing, "id");
    } else if (!id->is_string()) {
        problems.add(IssueCode::WrongType, "id");
    } else if (id->get_ref<const std::string&>().empty()) {
        problems.add(IssueCode::EmptyId);
    } else {
        id_text = id->get<std::string>();
    }
    const auto name = check_name(member(value, "name"), problems);

    std::uint8_t days = 0;
    if (const Json* list = member(value, "days"); list == nullptr) {
        problems.add(IssueCode::Missing, "days");
    } else if (!list->is_array()) {
        problems.add(IssueCode::WrongType, "days");
    } else {
        for (const Json& day : *list) {
            if (!day.is_string()) {
                problems.add(IssueCode::WrongType, "days");
            } else if (const auto bit = day_bit_of(day.get_ref<const std::string&>()); !bit) {
                problems.add(IssueCode::UnknownDay, day.get<std::string>());
            } else if ((days & (1u << *bit)) != 0) {
                problems.add(IssueCode::RepeatedDay, day.get<std::string>());
            } else {
                days = static_cast<std::uint8_t>(days | (1u << *bit));
            }
        }
    }
    const bool head_ok = problems.size() == before;
    const Json* blocks = member(value, "blocks");
    read_time_member(value, "dayStart", problems);

    BuiltRoutine built;
    bool blocks_ok = false;
    if (blocks == nullptr) {
        problems.add(IssueCode::Missing, "blocks");
    } else if (!blocks->is_array()) {
        problems.add(IssueCode::WrongType, "blocks");
    } else if (blocks->size() > kMostBlocks) {
        problems.add(ImportIssue{IssueCode::TooManyBlocks, {}, 0, kMostBlocks});
    } else {
        const std::size_t before_blocks = problems.size();
        Layout layout{first_cursor(value, blocks), std::nullopt};
        for (std::size_t k = 0; k < blocks->size(); ++k)
            check_block((*blocks)[k], k, layout, problems, built);
        blocks_ok = problems.size() == before_blocks;
    }
    problems.set_block(std::nullopt);
    if (!head_ok || !blocks_ok) return std::nullopt;

    CheckedRoutine out;
    out.id_text = *id_text;
    PreparedRoutine& prepared = out.prepared;
    const auto uuid = block_id_from_text(*id_text);
    if (uuid && *uuid == *id_text) {
        prepared.routine.id = *uuid;
    } else {
        const auto known =
            std::find_if(stored.begin(), stored.end(),
                         [&](const RoutineWithExchange& r) { return r.second.id == *id_text; });
        prepared.routine.id = known != stored.end() ? known->first.id : base::new_uuid_v4();
        prepared.exchange.id = *id_text;
    }
    prepared.routine.name = *name;
    prepared.routine.days = days;
    prepared.routine.blocks = std::move(built.blocks);
    prepared.notes = std::move(built.notes);
    prepared.exchange.file = file_kept;
    prepared.exchange.routine = value;
    for (const auto key : {"id", "name", "days", "blocks"}) prepared.exchange.routine.erase(key);
    prepared.exchange.blocks = std::move(built.origins);
    prepared.replaces = std::any_of(
        stored.begin(), stored.end(),
        [&](const RoutineWithExchange& r) { return r.first.id == prepared.routine.id; });
    return out;
}

void check_routine_set(const std::vector<CheckedRoutine>& routines, ProblemList& problems) {
    // Id texts are compared as the file gives them: a UUID in capitals or in
    // braces is an id of its own, as it is when the routine is stored (another
    // program's file may name one of ours so, and our export then writes
    // both).
    std::unordered_set<std::string> id_texts;
    // Two texts can still name one stored routine (the file's own id text of
    // an earlier import and the routine's UUID): both would be saved over it.
    std::unordered_set<std::string> routine_ids;
    std::uint8_t days_seen = 0;
    for (const auto& [prepared, id_text] : routines) {
        problems.set_routine(prepared.routine.name);
        problems.set_block(std::nullopt);
        const bool new_text = id_texts.insert(id_text).second;
        const bool new_routine = routine_ids.insert(prepared.routine.id).second;
        if (!new_text || !new_routine) problems.add(IssueCode::DuplicateId);
        const auto shared = static_cast<std::uint8_t>(prepared.routine.days & days_seen & 0x7F);
        for (const auto day : write_day_names(shared))
            problems.add(IssueCode::DayInTwoRoutines, std::string(day));
        days_seen = static_cast<std::uint8_t>(days_seen | prepared.routine.days);
    }
}

ImportError error_of(ImportErrorKind kind) { return ImportError{kind, {}, {}}; }

}  // namespace

std::expected<std::string, ImportError> read_routine_file_text(const std::filesystem::path& path) {
    // The path comes from a file dialog, where anything can be picked. A
    // named pipe or a device would hold a blocking open() or read() for
    // ever, so the file is opened without blocking and without following a
    // link planted in its place, and read only once it is known to be a
    // regular file; on one of those, O_NONBLOCK changes nothing.
    const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) return std::unexpected(error_of(ImportErrorKind::Unreadable));
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected(error_of(ImportErrorKind::Unreadable));
    std::string text(kLargestRoutineFile + 1, '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (failed) return std::unexpected(error_of(ImportErrorKind::Unreadable));
    if (filled > kLargestRoutineFile) return std::unexpected(error_of(ImportErrorKind::TooLarge));
    text.resize(filled);
    if (!base::is_utf8(text)) return std::unexpected(error_of(ImportErrorKind::NotJson));
    return text;
}

std::expected<RoutineFileContent, ImportError> read_routine_file(
    std::string_view text, const std::vector<RoutineWithExchange>& stored) {
    // The JSON reader would skip a byte-order mark; a routine file is UTF-8
    // without one, and the text is taken exactly as it is.
    if (text.starts_with("\xef\xbb\xbf"))
        return std::unexpected(error_of(ImportErrorKind::NotJson));
    auto parsed = base::parse_strict(text);
    if (!parsed) return std::unexpected(error_of(ImportErrorKind::NotJson));
    Json document = std::move(*parsed);
    if (!document.is_object()) return std::unexpected(error_of(ImportErrorKind::NotRoutineFile));
    const Json* format = member(document, "format");
    if (format == nullptr || !format->is_string() || *format != kRoutineFormat) {
        return std::unexpected(error_of(ImportErrorKind::NotRoutineFile));
    }
    const Json* version = member(document, "version");
    if (version == nullptr) return std::unexpected(error_of(ImportErrorKind::NotRoutineFile));
    if (!version->is_number_integer() || version->get<std::int64_t>() != 1) {
        return std::unexpected(
            ImportError{ImportErrorKind::UnsupportedVersion, base::json_text(*version), {}});
    }

    ProblemList problems;
    Json routines = Json::array();
    if (const Json* given = member(document, "routines"); given == nullptr) {
        problems.add(IssueCode::Missing, "routines");
    } else if (!given->is_array()) {
        problems.add(IssueCode::WrongType, "routines");
    } else if (given->size() > kMostRoutines) {
        problems.add(ImportIssue{IssueCode::TooManyRoutines, {}, 0, kMostRoutines});
        return std::unexpected(ImportError{ImportErrorKind::Invalid, {}, problems.take()});
    } else {
        routines = *given;
    }
    Json kept = document;
    for (const auto key : {"format", "version", "routines"}) kept.erase(key);

    std::vector<CheckedRoutine> checked;
    const Json nothing = Json::object();
    for (std::size_t i = 0; i < routines.size(); ++i) {
        if (auto routine =
                check_routine(routines[i], i, i == 0 ? kept : nothing, stored, problems)) {
            checked.push_back(std::move(*routine));
        }
    }
    check_routine_set(checked, problems);
    if (problems.size() > 0)
        return std::unexpected(ImportError{ImportErrorKind::Invalid, {}, problems.take()});

    RoutineFileContent out;
    for (auto& [prepared, id_text] : checked) {
        ImportedRoutine preview{prepared.routine.name,
                                prepared.routine.days,
                                prepared.routine.blocks,
                                {},
                                prepared.notes};
        const auto same = std::find_if(
            stored.begin(), stored.end(),
            [&](const RoutineWithExchange& r) { return r.first.id == prepared.routine.id; });
        if (same != stored.end()) preview.replaces = same->first.name;
        out.preview.push_back(std::move(preview));
        out.prepared.push_back(std::move(prepared));
    }
    return out;
}

}  // namespace plan
