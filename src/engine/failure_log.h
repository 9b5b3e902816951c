#pragma once
// The failure log and the engine's last problem text: how background work
// and window handling, which have nobody to answer, leave a trace.
//
// A failure is written as a short snake_case code to "agent.log" in the log
// folder, one line "TIME CODE\n" per entry. The file is a diagnostic for
// people: the program never reads it back. A failure to write the log
// becomes the engine's last problem text, which the status snapshot shows.
// Only when the engine's state lock is poisoned is there no place left for
// the problem; these calls then answer false, and the caller (the
// application layer) sends "agent-failure" with the poisoned lock's text,
// "internal state lock is poisoned", to every window.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/time.h"

namespace engine {

class Engine;

// The log's size at which it is moved to "agent.log.1" before the next line.
inline constexpr std::uintmax_t kEventLogRotationBytes = 65'536;

// Appends "TIME TEXT\n" to "agent.log" in log_dir, TIME being `at` in RFC
// 3339 UTC form. Creates the folder with its missing parents first; when
// "agent.log" has reached kEventLogRotationBytes it becomes "agent.log.1"
// (replacing the older generation) before the line is written.
//
// Fails with the I/O error of the step that stopped it: creating the folder,
// reading the file's size (other than the file being absent), the rotation
// (nothing is then written), opening or writing the file. A time outside the
// years 0 to 9999 fails with std::errc::invalid_argument.
//
// Safe to call from any thread: appends within the process are serialised,
// so two appends at the rotation point cannot both rotate.
[[nodiscard]] std::expected<void, std::error_code> append_event_log(
    const std::filesystem::path& log_dir, std::string_view text, base::DateTime at);

// The standard short description of an I/O error's kind, as it follows
// "event log failed: " in the problem text: "entity not found",
// "permission denied", "no storage space" and so on; "other error" for a
// kind without its own description.
[[nodiscard]] std::string io_error_description(std::error_code error);

// Replaces the engine's last problem text, holding the state lock only for
// the swap. False when the state lock is poisoned: the text is then dropped,
// and the caller must send "agent-failure" with "internal state lock is
// poisoned" instead.
[[nodiscard]] bool record_problem(Engine& engine, std::string text);

// Appends the failure code to the log. When the append fails, records the
// problem text "event log failed: " followed by the error's description; the
// failed append is not retried. False only when that problem met a poisoned
// state lock (see record_problem).
[[nodiscard]] bool report_failure(const std::filesystem::path& log_dir, Engine& engine,
                                  std::string_view code, base::DateTime now);

// Takes the engine's activity-not-saved flag, leaving it cleared, and when
// it was set appends "activity_not_saved" to the log, reporting a failed
// append as report_failure does. The flag stays cleared either way, so a
// failure is reported once. False only when the problem text met a poisoned
// state lock.
[[nodiscard]] bool log_activity_not_saved(const std::filesystem::path& log_dir, Engine& engine,
                                          base::DateTime now);

}  // namespace engine
