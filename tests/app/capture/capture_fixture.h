#pragma once
// The application with a running entry and a desktop of exact pixels: the
// screenshot step captures the synthetic monitors, seals to a key the test
// holds, and everything else is the real agent over its real store.
#include <memory>
#include <string>

#include "app/capture/screenshot_step.h"
#include "engine/engine.h"
#include "engine/store_access.h"
#include "support/app_fixture.h"
#include "support/store_fixture.h"
#include "synthetic_source.h"

namespace capture_app_test {

inline constexpr const char* kEntry = "0b7e2c1a-1111-4222-8333-444455556666";

class CaptureFixture : public support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_enrolled();
        state().capture.screen_access = [] { return platform::ScreenAccess::Available; };
        state().capture.open_screens =
            []() -> std::expected<std::unique_ptr<capture::MonitorSource>, capture::MonitorError> {
            std::vector<capture::Image> screens;
            screens.push_back(capture_test::solid_image(1280, 720, 4, {200, 40, 40, 255}));
            screens.push_back(capture_test::solid_image(1024, 768, 4, {40, 200, 40, 255}));
            return std::make_unique<capture_test::SyntheticSource>(std::move(screens));
        };
        exec("UPDATE enrollment SET public_key = x'" + hex(keys.public_key) + "'");
    }

    // A running entry that began ten minutes ago, uploaded as it stands.
    void plant_running_entry(const std::string& note = "design review") {
        const std::int64_t now = base::to_millis(clock.now());
        exec(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, revision, "
            "synced_revision) VALUES ('" +
            std::string(kEntry) + "', " + std::to_string(now - 600'000) + ", " +
            std::to_string(now) + ", 1, '" + note + "', 3, 3)");
    }

    void capture() {
        app::run_screenshot_step(app, kEntry);
        runtime.wait_idle();
    }

    shell::Json command(const std::string& name, shell::Json args = shell::Json::object()) {
        auto answer = shell_.call_command(name, std::move(args));
        runtime.wait_idle();
        EXPECT_TRUE(answer->answered) << name;
        last_ok = answer->ok;
        return answer->value;
    }

    void exec(const std::string& sql) {
        auto db = engine::lock_store(*state().engine);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->execute_batch(sql)) << sql;
    }
    std::int64_t query_int(const std::string& sql) {
        auto db = engine::lock_store(*state().engine);
        return support::query_int(**db, sql);
    }
    std::optional<std::string> query_text(const std::string& sql) {
        auto db = engine::lock_store(*state().engine);
        return support::query_text(**db, sql);
    }
    std::optional<std::string> pending_id() {
        auto locked = engine::lock_engine_state(*state().engine);
        const auto& preview = (*locked)->pending_preview;
        return preview ? std::optional(preview->screenshot_id) : std::nullopt;
    }

    static std::string hex(std::span<const std::uint8_t> bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (std::uint8_t byte : bytes) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
        return text;
    }

    capture_test::KeyPair keys;
    bool last_ok = false;
};

}  // namespace capture_app_test
