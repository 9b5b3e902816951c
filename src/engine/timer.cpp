#include "engine/timer.h"

#include "base/uuid.h"
#include "engine/app_usage_summary.h"
#include "store/activity_events.h"
#include "store/breaks.h"
#include "store/time_entries.h"

namespace engine {

namespace {

constexpr std::size_t kNoteLimit = 500;

bool is_white_space(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Decodes one UTF-8 scalar at text[i]; the note comes from the front end as
// valid UTF-8, so a malformed byte is taken as a scalar of its own.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto cont = [&](std::size_t k) {
        return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    };
    const auto bits = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3f);
    };
    if (b0 >= 0xf0 && cont(1) && cont(2) && cont(3)) {
        length = 4;
        return (static_cast<char32_t>(b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    }
    if (b0 >= 0xe0 && cont(1) && cont(2)) {
        length = 3;
        return (static_cast<char32_t>(b0 & 0x0f) << 12) | (bits(1) << 6) | bits(2);
    }
    if (b0 >= 0xc0 && cont(1)) {
        length = 2;
        return (static_cast<char32_t>(b0 & 0x1f) << 6) | bits(1);
    }
    length = 1;
    return b0;
}

struct Scalar {
    std::size_t offset;
    std::size_t length;
    char32_t value;
};

std::vector<Scalar> scalars_of(std::string_view text) {
    std::vector<Scalar> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t value = decode_at(text, i, length);
        out.push_back({i, length, value});
        i += length;
    }
    return out;
}

}  // namespace

std::optional<std::string> note_for_new_entry(std::string_view draft) {
    const auto scalars = scalars_of(draft);
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && is_white_space(scalars[first].value)) ++first;
    while (last > first && is_white_space(scalars[last - 1].value)) --last;
    if (first == last) return std::nullopt;
    last = std::min(last, first + kNoteLimit);
    const std::size_t begin = scalars[first].offset;
    const std::size_t end = scalars[last - 1].offset + scalars[last - 1].length;
    return std::string(draft.substr(begin, end - begin));
}

Result<schedule::CaptureSchedule> capture_schedule(Engine& engine) {
    const auto enrollment = TRY(load_enrollment(engine));
    if (!enrollment) return schedule::CaptureSchedule{schedule::Off{}};
    return schedule::capture_schedule_from_template(enrollment->capture_template);
}

Result<void> end_open_break(store::Connection& db, base::DateTime at) {
    if (const auto open = TRY(store::query_open_break(db))) TRY(store::end_break(db, open->id, at));
    return {};
}

Result<void> start_or_resume(Engine& engine, base::DateTime now, base::Random& random) {
    using store::StateProblem;
    const auto problem = TRY(state_problem(engine));
    if (problem && *problem != StateProblem::KeychainUnavailable &&
        *problem != StateProblem::ClientUnavailable) {
        return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
    }

    const auto enrollment = TRY(load_enrollment(engine));
    if (!enrollment) return std::unexpected(EngineError(EngineError::Kind::NotEnrolled));
    if (TRY(lock_engine_state(engine))->device_revoked) {
        return std::unexpected(EngineError(EngineError::Kind::Revoked));
    }

    const base::DateTime at = base::truncate_to_millis(now);
    std::optional<std::string> note;
    {
        auto db = TRY(lock_store(engine));
        if (TRY(store::running_entry(*db))) return {};
        {
            auto state = TRY(lock_engine_state(engine));
            if (state->installing) {
                return std::unexpected(EngineError(EngineError::Kind::InstallingUpdate));
            }
            note = note_for_new_entry(state->note_draft);
        }
        TRY(end_open_break(*db, at));
        TRY(store::insert_running_entry(*db, base::new_uuid_v4(), at, note));
        if (!store::clear_auto_stop(*db)) engine.activity_unsaved = true;
    }

    const auto schedule = schedule::capture_schedule_from_template(enrollment->capture_template);
    const auto first_capture = schedule::first_capture_time(schedule, at, random);
    auto state = TRY(lock_engine_state(engine));
    state->saved_note = std::move(note);
    state->next_capture_at = first_capture;
    return {};
}

Result<void> stop_running_entry_at(Engine& engine, store::Connection& db, base::DateTime at) {
    if (const auto running = TRY(store::running_entry(db))) {
        TRY(store::close_running_entry(db, running->id, at));
        TRY(seal_app_usage_summary(engine, db, *running, at));
    }
    auto state = TRY(lock_engine_state(engine));
    activity::reset_app_usage(state->usage_tracker);
    // No screenshot is planned while no entry runs.
    state->next_capture_at.reset();
    return {};
}

Result<void> stop_timer_at(Engine& engine, base::DateTime at) {
    activity::fold_app_usage_samples(TRY(lock_engine_state(engine))->usage_tracker);
    auto db = TRY(lock_store(engine));
    return stop_running_entry_at(engine, *db, at);
}

Result<void> switch_timer(Engine& engine, TimerHooks& hooks, const base::Clock& clock,
                          base::Random& random, bool pause) {
    const base::DateTime now = clock.now();
    const auto change = [&]() -> Result<void> {
        const bool was_running = TRY(timer_running(engine));
        TRY(pause ? stop_timer_at(engine, base::truncate_to_millis(now))
                  : start_or_resume(engine, now, random));
        const bool now_running = TRY(timer_running(engine));
        if (!was_running && now_running) {
            note_activity_event(engine, store::ActivityCode::TimerStarted, now);
        } else if (was_running && !now_running) {
            note_activity_event(engine, store::ActivityCode::TimerPaused, now);
        }
        return {};
    };
    auto result = change();
    hooks.wake_sync();
    hooks.emit_status_changed();
    if (result && !pause) hooks.spawn_timer_followup();
    return result;
}

Result<void> quit_agent(Engine& engine, TimerHooks& hooks, const base::Clock& clock) {
    TRY(stop_timer_at(engine, base::truncate_to_millis(clock.now())));
    note_activity_event(engine, store::ActivityCode::AppQuit, clock.now());
    hooks.log_activity_not_saved();
    if (!hooks.request_exit(0)) hooks.exit_now(0);
    return {};
}

Result<void> extend_running_entry(Engine& engine, const store::TimeEntry& running,
                                  base::DateTime now) {
    auto db = TRY(lock_store(engine));
    const base::DateTime at = base::truncate_to_millis(now);
    TRY(store::extend_entry_end(*db, running.id, at));
    return seal_app_usage_summary(engine, *db, running, at);
}

}  // namespace engine
