#include "store/breaks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/uuid.h"

namespace store {

namespace {

constexpr std::array<std::string_view, 3> kKindTexts{"pomodoro", "meal", "personal"};

constexpr std::string_view kEndBreak =
    "UPDATE breaks SET ended_at = ?2, revision = revision + 1 WHERE id = ?1 AND ended_at IS NULL";

Result<base::DateTime> time_of(std::int64_t ms) {
    const auto time = base::datetime_from_millis(ms);
    if (!time) return std::unexpected(StoreError::invalid_row());
    return *time;
}

}  // namespace

std::string_view break_kind_text(BreakKind kind) {
    return kKindTexts[static_cast<std::size_t>(kind)];
}

std::optional<BreakKind> break_kind_from_text(std::string_view text) {
    for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
        if (kKindTexts[i] == text) return static_cast<BreakKind>(i);
    }
    return std::nullopt;
}

Result<Break> read_break_row(const Statement& row) {
    Break out;
    auto id = row.get_text(0);
    if (!id) return std::unexpected(id.error());
    auto canonical = base::canonical_uuid(*id);
    if (!canonical) return std::unexpected(StoreError::invalid_row());
    out.id = std::move(*canonical);

    auto kind_text = row.get_text(1);
    if (!kind_text) return std::unexpected(kind_text.error());
    const auto kind = break_kind_from_text(*kind_text);
    if (!kind) return std::unexpected(StoreError::invalid_row());
    out.kind = *kind;

    auto started_ms = row.get_i64(2);
    if (!started_ms) return std::unexpected(started_ms.error());
    auto ends_ms = row.get_i64(3);
    if (!ends_ms) return std::unexpected(ends_ms.error());
    auto ended_ms = row.get_optional_i64(4);
    if (!ended_ms) return std::unexpected(ended_ms.error());
    auto started_at = time_of(*started_ms);
    if (!started_at) return std::unexpected(started_at.error());
    out.started_at = *started_at;
    auto ends_at = time_of(*ends_ms);
    if (!ends_at) return std::unexpected(ends_at.error());
    out.ends_at = *ends_at;
    if (*ended_ms) {
        auto ended_at = time_of(**ended_ms);
        if (!ended_at) return std::unexpected(ended_at.error());
        out.ended_at = *ended_at;
    }

    auto revision = row.get_i64(5);
    if (!revision) return std::unexpected(revision.error());
    out.revision = *revision;
    return out;
}

Result<std::optional<Break>> query_open_break(Connection& db) {
    auto statement = db.prepare(
        fmt::format("SELECT {} FROM breaks WHERE ended_at IS NULL ORDER BY started_at DESC LIMIT 1",
                    kBreakColumns));
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<Break>{};
    auto open = read_break_row(*statement);
    if (!open) return std::unexpected(open.error());
    return std::optional<Break>(std::move(*open));
}

Result<void> end_break(Connection& db, std::string_view id, base::DateTime at) {
    auto ended = db.execute(kEndBreak, id, base::to_millis(at));
    if (!ended) return std::unexpected(ended.error());
    return {};
}

}  // namespace store

namespace store {

namespace {

constexpr std::string_view kInsertBreak =
    "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, synced_revision)\n"
    "             VALUES (?1, ?2, ?3, ?4, NULL, 1, 0)";
constexpr std::string_view kExtendOpenBreak =
    "UPDATE breaks SET ends_at = ?2 WHERE id = ?1 AND ended_at IS NULL";
constexpr std::string_view kMarkAnnounced =
    "UPDATE breaks SET announced = 1 WHERE id = ?1 AND announced = 0";
constexpr std::string_view kBreakSeconds =
    "SELECT started_at, ended_at FROM breaks WHERE started_at < ?2 AND COALESCE(ended_at, ?3) > ?1";

}  // namespace

Result<void> insert_break(Connection& db, const Break& value) {
    auto inserted = db.execute(kInsertBreak, value.id, break_kind_text(value.kind),
                               base::to_millis(value.started_at), base::to_millis(value.ends_at));
    if (!inserted) return std::unexpected(inserted.error());
    return {};
}

Result<void> extend_open_break(Connection& db, std::string_view id, base::DateTime ends_at) {
    auto extended = db.execute(kExtendOpenBreak, id, base::to_millis(ends_at));
    if (!extended) return std::unexpected(extended.error());
    return {};
}

Result<bool> mark_break_announced(Connection& db, std::string_view id) {
    auto marked = db.execute(kMarkAnnounced, id);
    if (!marked) return std::unexpected(marked.error());
    return *marked > 0;
}

Result<std::vector<Break>> unsynced_breaks(Connection& db) {
    auto statement = db.prepare(fmt::format(
        "SELECT {} FROM breaks WHERE synced_revision < revision ORDER BY started_at", kBreakColumns));
    if (!statement) return std::unexpected(statement.error());
    std::vector<Break> out;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return out;
        auto value = read_break_row(*statement);
        if (!value) return std::unexpected(value.error());
        out.push_back(std::move(*value));
    }
}

Result<std::int64_t> break_seconds_between(Connection& db, base::DateTime from, base::DateTime to,
                                           base::DateTime now) {
    const std::int64_t from_ms = base::to_millis(from);
    const std::int64_t to_ms = base::to_millis(to);
    const std::int64_t now_ms = base::to_millis(now);
    auto statement = db.prepare(kBreakSeconds);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(from_ms, to_ms, now_ms); !bound) {
        return std::unexpected(bound.error());
    }
    std::int64_t sum = 0;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return sum;
        auto started = statement->get_i64(0);
        if (!started) return std::unexpected(started.error());
        auto ended = statement->get_optional_i64(1);
        if (!ended) return std::unexpected(ended.error());
        const std::int64_t start = std::max(*started, from_ms);
        const std::int64_t end = std::min(ended->value_or(now_ms), to_ms);
        // Whole seconds only: a break shorter than a second adds nothing.
        const std::int64_t seconds = (end - start) / 1000;
        if (seconds >= 1) sum += seconds;
    }
}

}  // namespace store
