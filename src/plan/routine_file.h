#pragma once
// The routine file: one JSON document that carries weekly routines out of
// the agent and into it. This is the writer and the two small codecs the
// writer and the reader share; the reader is plan/routine_import.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/day.h"
#include "plan/exchange.h"

namespace plan {

inline constexpr std::string_view kRoutineFormat = "vostrel-routine";
inline constexpr std::string_view kSuggestedRoutineFileName = "routines.vostrel-routine.json";
// What one file holds at most: the routines, and the blocks of each.
inline constexpr std::size_t kMostRoutines = 50;
inline constexpr std::size_t kMostBlocks = 100;

using RoutineWithExchange = std::pair<Routine, Exchange>;

// The document text, pretty-printed with two spaces per level and a final
// line feed: "format", "version", "routines" (each routine's blocks sorted
// by start, in a copy), then the kept file members. Kept members come back
// in ascending byte order of their keys, and an imported block's own wording
// ("rest", "soft", the file's Pomodoro object) comes back while the member
// has not changed what it describes.
[[nodiscard]] std::string write_routine_file(const std::vector<RoutineWithExchange>& routines);

// "mon" … "sun" for bits 0 to 6, Monday first; bit 7 names no day.
[[nodiscard]] std::vector<std::string_view> write_day_names(std::uint8_t days);
// The bit of a day name written exactly as above, or none.
[[nodiscard]] std::optional<std::uint8_t> day_bit_of(std::string_view name);

// "HH:MM", each number at least two digits; no range is applied, so minute
// 1,440 is "24:00".
[[nodiscard]] std::string clock_time_text(std::uint32_t minute);
// A clock time of exactly five characters, hours 00–23 and minutes 00–59,
// as a minute of the day; none for any other text (24:00 included).
[[nodiscard]] std::optional<std::uint32_t> parse_time_of_day(std::string_view text);

}  // namespace plan
