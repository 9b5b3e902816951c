#pragma once
// A real engine on a real store file in a temp folder, with a fake clock and
// hooks that record what the timer asked of the application.
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "engine/engine.h"
#include "engine/timer.h"
#include "support/fake_clock.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace support {

struct RecordingHooks final : engine::TimerHooks {
    int wakes = 0;
    int status_changes = 0;
    int followups = 0;
    int activity_logs = 0;
    std::vector<int> exit_requests;
    std::vector<int> immediate_exits;
    bool exit_delivers = true;

    void wake_sync() override { ++wakes; }
    void emit_status_changed() override { ++status_changes; }
    void spawn_timer_followup() override { ++followups; }
    void log_activity_not_saved() override { ++activity_logs; }
    bool request_exit(int status) override {
        exit_requests.push_back(status);
        return exit_delivers;
    }
    void exit_now(int status) override { immediate_exits.push_back(status); }
};

class EngineFixture {
  public:
    EngineFixture();

    // Runs statements on the engine's own connection, under its store lock.
    void exec(const std::string& sql);
    std::int64_t query_int(const std::string& sql);
    std::optional<std::string> query_text(const std::string& sql);
    void enroll(const EnrollmentRow& row = {});

    TempDir dir;
    FakeClock clock;
    base::SodiumRandom random;
    RecordingHooks hooks;
    std::shared_ptr<engine::Engine> engine;
};

}  // namespace support
