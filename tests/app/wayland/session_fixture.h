#pragma once
// The application in a real Wayland session (sway or Mutter, each with
// Xwayland): a real state over a real store beside the fake organization
// server, with the platform's own screen, idle and application sources, and
// the tick run directly on the fake clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/capture/desktop_sources.h"
#include "app/timer/tick.h"
#include "base/random.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace wayland_app_test {

using namespace std::chrono_literals;

class WaylandSession : public support::ServerAppFixture {
  protected:
    WaylandSession() : ServerAppFixture("dev-token-wl") {}

    void SetUp() override {
        manage_state({.trust_server = true});
        if (HasFatalFailure()) return;
        route_commands();
        server.answer("PUT", "/v1/agent/capture-status", support::ScriptedAnswer{.status = 204});
        loop = app::start_tick_loop(clock);
    }

    // An enrolled device at the fake server with its client, its timer
    // running on a schedule that captures every five minutes.
    void enroll_running(support::EnrollmentRow row = {}) {
        row.server_url = server.origin();
        {
            auto db = engine::lock_store(engine());
            support::insert_enrollment(**db, row);
        }
        install_client();
        ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
    }

    void tick() {
        app::run_tick(app, loop, state().capture.idle_seconds, random);
        runtime.wait_idle();
    }

    nlohmann::json status() {
        auto answer = shell_.call_command("agent_status", {{"dayStartMs", 0}});
        runtime.wait_idle();
        EXPECT_TRUE(answer->ok);
        return answer->value;
    }

    // A tick with a screenshot due: the session is reported as Wayland's,
    // and nothing at all is captured through its Xwayland (whose every
    // picture is black).
    void expect_a_due_capture_takes_nothing() {
        enroll_running();
        {
            auto locked = engine::lock_engine_state(engine());
            (*locked)->next_capture_at = clock.now();
            (*locked)->last_tick_at = clock.now() - 15s;
        }
        tick();
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox"), 0);
        EXPECT_EQ(status()["captureState"], "wayland_unsupported");
        const auto reports = server.requests_to("/v1/agent/capture-status");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(nlohmann::json::parse(reports[0].body),
                  (nlohmann::json{{"capture_status", "wayland_unsupported"}}));
    }

    base::SodiumRandom random;
    app::TickLoopState loop;
};

}  // namespace wayland_app_test
