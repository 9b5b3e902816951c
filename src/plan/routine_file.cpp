#include "plan/routine_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace plan {

namespace {

using base::OrderedJson;

constexpr std::uint32_t kDefaultDayStart = 480;
constexpr std::array<std::string_view, 7> kDayNames{"mon", "tue", "wed", "thu",
                                                    "fri", "sat", "sun"};

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> keys) {
    for (const auto k : keys) {
        if (k == key) return true;
    }
    return false;
}

// Adds the kept members of `kept` that are not the writer's own keys; the
// kept object already iterates in ascending byte order.
void add_kept(OrderedJson& object, const KeptObject& kept,
              std::initializer_list<std::string_view> own) {
    for (const auto& [key, value] : kept.items()) {
        if (is_one_of(key, own) || object.contains(key)) continue;
        object[key] = ordered_copy(value);
    }
}

std::uint32_t length_of(const Block& block) {
    return block.end > block.start ? block.end - block.start : 0;
}

// The file's own word for a value, while the value is still the one it was
// imported as.
template <class T>
std::string own_word(const BlockOrigin* origin, std::string_view key, T current, T imported,
                     std::string_view name) {
    if (origin != nullptr && current == imported) {
        const auto word = origin->original.find(key);
        if (word != origin->original.end() && word->is_string()) return word->get<std::string>();
    }
    return std::string(name);
}

// "breakMinutes" and "focusMinutes" over what the file's object had beyond
// them (its long-break settings), without "count", which would no longer fit.
// The members sort themselves: the kept object orders by key.
KeptObject rebuilt_pomodoro(const Pomodoro& current, const KeptObject* file_object) {
    KeptObject out = KeptObject::object();
    if (file_object != nullptr && file_object->is_object()) {
        for (const auto& [key, value] : file_object->items()) {
            if (!is_one_of(key, {"focusMinutes", "breakMinutes", "count"})) out[key] = value;
        }
    }
    out["focusMinutes"] = current.work_minutes;
    out["breakMinutes"] = current.break_minutes;
    return out;
}

std::optional<KeptObject> pomodoro_member(const Block& block, const BlockOrigin* origin) {
    const auto& current = block.pomodoro;
    if (origin == nullptr) {
        if (!current) return std::nullopt;
        return rebuilt_pomodoro(*current, nullptr);
    }
    const auto& imported = origin->imported.pomodoro;
    const auto file_member = origin->original.find("pomodoro");
    const KeptObject* file_object = file_member == origin->original.end() ? nullptr : &*file_member;
    if (imported && !current) return std::nullopt;
    if (current && (!imported || *imported != *current))
        return rebuilt_pomodoro(*current, file_object);
    // Settings unchanged: the file's object goes back as it was while the
    // block's length is unchanged too, since its count describes that length.
    if (length_of(block) == length_of(origin->imported)) {
        if (file_object == nullptr) return std::nullopt;
        return *file_object;
    }
    if (current) return rebuilt_pomodoro(*current, file_object);
    return std::nullopt;
}

OrderedJson block_object(const Block& block, const BlockOrigin* origin) {
    OrderedJson object = OrderedJson::object();
    object["name"] = block.name;
    object["category"] =
        own_word(origin, "category", block.kind, origin ? origin->imported.kind : block.kind,
                 block_kind_name(block.kind));
    object["placement"] = own_word(origin, "placement", block.placement,
                                   origin ? origin->imported.placement : block.placement,
                                   placement_name(block.placement));
    object["start"] = clock_time_text(block.start);
    object["end"] = clock_time_text(block.end);
    if (origin != nullptr && origin->original.contains("minutes"))
        object["minutes"] = length_of(block);
    if (auto pomodoro = pomodoro_member(block, origin))
        object["pomodoro"] = ordered_copy(*pomodoro);
    if (origin != nullptr) {
        add_kept(
            object, origin->original,
            {"name", "category", "placement", "start", "end", "minutes", "pomodoro", "x-halyx"});
    }
    OrderedJson extension = OrderedJson::object();
    extension["id"] = block.id;
    json_field_part(extension, block.part);
    extension["shortened"] = block.shortened;
    object["x-halyx"] = std::move(extension);
    return object;
}

// A reader lays out a routine's first flexible block no earlier than the
// routine's "dayStart", else the first fixed block's start, else 08:00. When
// that would move the first block later than it stands, the routine carries
// a "dayStart" of the block's start, so that the file comes back as the
// routine it was written from. A kept "dayStart" that is early enough stays.
std::optional<std::uint32_t> needed_day_start(const Blocks& sorted, const KeptObject& kept) {
    if (sorted.empty() || sorted.front().placement != Placement::Flexible) return std::nullopt;
    const std::uint32_t first = sorted.front().start;
    std::optional<std::uint32_t> cursor;
    if (const auto given = kept.find("dayStart"); given != kept.end() && given->is_string()) {
        cursor = parse_time_of_day(given->get<std::string>());
    }
    if (!cursor) {
        const auto fixed = std::find_if(sorted.begin(), sorted.end(), [](const Block& b) {
            return b.placement == Placement::Fixed;
        });
        cursor = fixed != sorted.end() ? fixed->start : kDefaultDayStart;
    }
    if (*cursor <= first) return std::nullopt;
    return first;
}

// `taken` holds the days an earlier routine of the file already has.
OrderedJson routine_object(const Routine& routine, const Exchange& exchange, std::uint8_t taken) {
    OrderedJson object = OrderedJson::object();
    object["id"] = exchange.id ? *exchange.id : routine.id;
    object["name"] = routine.name;
    OrderedJson days = OrderedJson::array();
    const auto own = static_cast<std::uint8_t>(routine.days & ~taken);
    for (const auto name : write_day_names(own)) days.push_back(std::string(name));
    object["days"] = std::move(days);
    Blocks sorted = routine.blocks;
    sort_blocks_by_start(sorted);
    OrderedJson blocks = OrderedJson::array();
    for (const Block& block : sorted)
        blocks.push_back(block_object(block, exchange.origin_of(block.id)));
    object["blocks"] = std::move(blocks);
    if (auto day_start = needed_day_start(sorted, exchange.routine))
        object["dayStart"] = clock_time_text(*day_start);
    add_kept(object, exchange.routine, {"id", "name", "days", "blocks"});
    return object;
}

}  // namespace

std::string write_routine_file(const std::vector<RoutineWithExchange>& routines) {
    OrderedJson document = OrderedJson::object();
    document["format"] = std::string(kRoutineFormat);
    document["version"] = 1;
    OrderedJson list = OrderedJson::array();
    // A file gives a day to one routine at most, but stored routines may
    // share one (an import does not check against those already there). A
    // day fills from the first routine that has it, in the order given, so
    // that routine keeps it in the file and the later ones are written
    // without it: the file imports back and fills the same days.
    std::uint8_t taken = 0;
    for (const auto& [routine, exchange] : routines) {
        list.push_back(routine_object(routine, exchange, taken));
        taken = static_cast<std::uint8_t>(taken | routine.days);
    }
    document["routines"] = std::move(list);
    // The first routine (in the order given) to carry a kept file member
    // decides its value; the members are then written sorted by key.
    KeptObject file = KeptObject::object();
    for (const auto& [routine, exchange] : routines) {
        for (const auto& [key, value] : exchange.file.items()) {
            if (!file.contains(key)) file[key] = value;
        }
    }
    add_kept(document, file, {"format", "version", "routines"});
    // nlohmann's pretty form is the file's layout: two spaces a level, ": "
    // after keys, "{}" and "[]" for empty values, the controls escaped with
    // lower-case hexadecimal and everything else, "/" and non-ASCII included,
    // written as itself.
    return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

std::vector<std::string_view> write_day_names(std::uint8_t days) {
    std::vector<std::string_view> names;
    for (std::size_t bit = 0; bit < kDayNames.size(); ++bit) {
        if ((days & (1u << bit)) != 0) names.push_back(kDayNames[bit]);
    }
    return names;
}

std::optional<std::uint8_t> day_bit_of(std::string_view name) {
    for (std::size_t bit = 0; bit < kDayNames.size(); ++bit) {
        if (kDayNames[bit] == name) return static_cast<std::uint8_t>(bit);
    }
    return std::nullopt;
}

std::string clock_time_text(std::uint32_t minute) {
    return fmt::format("{:02}:{:02}", minute / 60, minute % 60);
}

std::optional<std::uint32_t> parse_time_of_day(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (const std::size_t i : {0, 1, 3, 4}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    const std::uint32_t hour = static_cast<std::uint32_t>((text[0] - '0') * 10 + (text[1] - '0'));
    const std::uint32_t minute = static_cast<std::uint32_t>((text[3] - '0') * 10 + (text[4] - '0'));
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

}  // namespace plan
