// The bridge between a real WebKitGTK page and the shell: the test page in
// fixtures/pages runs a scenario and reports what it saw through commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_assets.h"
#include "gtk_harness.h"
#include "shell/gtk/csp.h"
#include "shell/gtk/run.h"

namespace {

// As the program does before any thread starts; every web process this test
// program starts inherits it.
const bool web_process_tuned = (shell::gtk::tune_web_process(), true);

// The page and the bridge carry objects whose key order means nothing here.
nlohmann::json unordered(const shell::Json& value) { return nlohmann::json(value); }

using shell::Json;
using shell_test::page_window;
using shell_test::PageReports;
using shell_test::ShellRun;

std::string fixture_text(const char* relative) {
    std::ifstream in(shell_test::fixture_folder() / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string expected_policy() {
    std::string policy = "default-src 'self'; script-src 'self'";
    for (const auto hash : shell_test::fixture_assets().script_hashes) {
        policy += ' ';
        policy += hash;
    }
    return policy + "; style-src 'self'";
}

Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json error(Json value) { return Json{{"ok", false}, {"error", std::move(value)}}; }

// The WebKit web processes this process has started and that still run:
// the children whose command is WebKit's web process (the kernel keeps 15
// characters of the name).
std::set<pid_t> web_processes() {
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": the name may hold spaces, its last
        // parenthesis ends it.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (line.substr(open + 1, close - open - 1) != "WebKitWebProces") continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid()) found.insert(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// Threads that answer calls; joined once the loop is over, since the main
// thread must never wait for a thread that waits for it.
class Helpers {
  public:
    ~Helpers() {
        for (auto& t : threads_) t.join();
    }
    template <class F>
    void start(F work) {
        const std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(work));
    }

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

TEST(GtkBridge, CommandsGetExactlyTheAnswerTheProgramGives) {
    Helpers helpers;
    ShellRun run;
    run.config.windows = {page_window("main", "commands")};
    PageReports reports({"main"});
    std::vector<std::string> seen_by_program;
    run.command = [&](shell::Shell& shell, shell::CommandCall call) {
        if (reports.take(shell, call)) return true;
        seen_by_program.push_back(call.name);
        if (call.name == "echo") {
            call.responder.ok(Json{{"args", call.args}, {"window", call.window_label}});
            return true;
        }
        if (call.name == "fail") {
            call.responder.fail("The timer is not running");
            return true;
        }
        if (call.name == "answer_on_thread") {
            helpers.start(
                [responder = call.responder]() mutable { responder.ok("from a thread"); });
            return true;
        }
        if (call.name == "drop") return true;
        return false;
    };

    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);

    EXPECT_EQ(reports.step("main", "inline_script_ran"), false)
        << "the policy must keep inline scripts from running";
    EXPECT_EQ(unordered(reports.step("main", "echo")),
              unordered(ok(Json{{"args", {{"text", "hi"}, {"n", 3}}}, {"window", "main"}})));
    EXPECT_EQ(unordered(reports.step("main", "fail")),
              unordered(error("The timer is not running")));
    EXPECT_EQ(unordered(reports.step("main", "unknown")),
              unordered(error("Command no_such_command not found")));
    EXPECT_EQ(unordered(reports.step("main", "from_thread")), unordered(ok("from a thread")));
    EXPECT_EQ(unordered(reports.step("main", "dropped")),
              unordered(error("Command drop was not answered")));

    const auto bad_listen = reports.step("main", "bad_listen");
    EXPECT_EQ(bad_listen.value("ok", true), false);
    EXPECT_TRUE(bad_listen.value("error", "").starts_with("invalid args for event.listen"))
        << bad_listen.dump();
    // The shell answers its own event commands; the program never sees them.
    EXPECT_EQ(seen_by_program, (std::vector<std::string>{"echo", "fail", "no_such_command",
                                                         "answer_on_thread", "drop"}));
}

TEST(GtkBridge, TheSchemeServesAssetsWithTheirTypeAndThePolicyHeader) {
    ShellRun run;
    run.config.windows = {page_window("main", "commands")};
    PageReports reports({"main"});
    run.command = [&](shell::Shell& shell, shell::CommandCall call) {
        if (reports.take(shell, call)) return true;
        call.responder.ok();
        return true;
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);

    const auto page = reports.step("main", "page");
    EXPECT_EQ(page["status"], 200);
    EXPECT_EQ(page["type"], "text/html");
    EXPECT_EQ(page["policy"], expected_policy());
    EXPECT_EQ(page["body"], fixture_text("index.html"));

    const auto data = reports.step("main", "data");
    EXPECT_EQ(data["status"], 200);
    EXPECT_EQ(data["type"], "application/json");
    EXPECT_EQ(data["body"], fixture_text("data.json"));

    const auto missing = reports.step("main", "missing");
    EXPECT_EQ(missing["status"], 404);
    EXPECT_EQ(missing["policy"], expected_policy()) << "every response carries it";
}

TEST(GtkBridge, AMessageOverOneMebibyteIsRefusedAndNeverReachesTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
    // Handing a 64 MiB value from the page to the program takes WebKit over
    // a minute under AddressSanitizer; the plain and release builds run it.
    GTEST_SKIP() << "the 64 MiB message runs in the builds without AddressSanitizer";
#endif
    ShellRun run;
    run.config.windows = {page_window("main", "sizes")};
    PageReports reports({"main"});
    std::vector<std::size_t> measured;
    run.command = [&](shell::Shell& shell, shell::CommandCall call) {
        if (reports.take(shell, call)) return true;
        if (call.name != "measure") return false;
        measured.push_back(call.args.dump().size());
        call.responder.ok(call.args.size());
        return true;
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);

    const Json too_large = error("invalid command message: longer than 1 MiB");
    EXPECT_EQ(unordered(reports.step("main", "link_64_mib")), unordered(too_large));
    EXPECT_EQ(unordered(reports.step("main", "link_just_under")), unordered(ok(1)));
    // 600,000 characters, but 1.2 MB as the text the shell reads.
    EXPECT_EQ(unordered(reports.step("main", "two_byte_text_over")), unordered(too_large));
    EXPECT_EQ(unordered(reports.step("main", "many_members")), unordered(too_large));
    EXPECT_EQ(unordered(reports.step("main", "nested_too_deep")),
              unordered(error("invalid command message: invalid JSON: nested deeper than 128 "
                              "levels")));
    ASSERT_EQ(measured.size(), 1U) << "only the message within the bound reaches the program";
    EXPECT_LT(measured[0], 1U << 20);
}

// The three windows' pages run in one web process, and still each page's
// bridge reaches its own window only.
TEST(GtkBridge, EventsReachTheListenersOfTheirWindowOnly) {
    Helpers helpers;
    ShellRun run;
    run.config.windows = {page_window("main", "events"), page_window("today", "events"),
                          page_window("preview", "refused")};
    PageReports reports({"main", "today", "preview"});
    std::vector<shell::Responder> ready;
    // Earlier cases' processes may still be on their way out; only those
    // started for these windows count.
    const std::set<pid_t> before = web_processes();
    std::set<pid_t> started;
    run.command = [&](shell::Shell& shell, shell::CommandCall call) {
        if (reports.take(shell, call)) return true;
        if (call.name != "ready") return false;
        ready.push_back(call.responder);
        if (ready.size() < 3) return true;
        std::ranges::set_difference(web_processes(), before, std::inserter(started, started.end()));
        // Emitted from another thread, as the app's tasks do; the pages hear
        // of "ready" only after the events went out.
        helpers.start([&shell, answers = ready]() mutable {
            EXPECT_TRUE(shell.emit("tick", Json{{"n", 1}}));
            EXPECT_TRUE(shell.emit_to("today", "tick", Json{{"n", 2}}));
            EXPECT_TRUE(shell.emit("unrelated", 0));
            EXPECT_TRUE(shell.emit_to("preview", "tick", Json{{"n", 3}}));
            EXPECT_FALSE(shell.emit_to("nowhere", "tick", nullptr));
            EXPECT_TRUE(shell.emit("finish", nullptr));
            for (auto& answer : answers) answer.ok();
        });
        return true;
    };

    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);

    const auto main_listen = reports.step("main", "listen");
    const auto today_listen = reports.step("today", "listen");
    ASSERT_EQ(main_listen.value("ok", false), true) << main_listen.dump();
    ASSERT_EQ(today_listen.value("ok", false), true) << today_listen.dump();
    const auto main_id = main_listen["value"];
    const auto today_id = today_listen["value"];
    EXPECT_TRUE(main_id.is_number_integer());
    EXPECT_NE(main_id, today_id);

    // The second listener of each page unlistened before the events came.
    auto heard = [](const Json& id, int n) {
        return Json{{"callback", "first"}, {"event", "tick"}, {"id", id}, {"payload", {{"n", n}}}};
    };
    EXPECT_EQ(unordered(reports.step("main", "received")),
              unordered(Json::array({heard(main_id, 1)})));
    EXPECT_EQ(unordered(reports.step("today", "received")),
              unordered(Json::array({heard(today_id, 1), heard(today_id, 2)})));

    EXPECT_EQ(unordered(reports.step("preview", "listen")),
              unordered(error("event.listen not allowed on window \"preview\"")));
    EXPECT_EQ(unordered(reports.step("preview", "unlisten")),
              unordered(error("event.unlisten not allowed on window \"preview\"")));
    EXPECT_FALSE(reports.has_step("preview", "heard"));
    EXPECT_LE(started.size(), 1U) << "every window's page in one web process";
}

// The engine's options reach the page's process only through the environment
// WebKit starts it with; an engine that stopped passing it on would bring the
// compilers' and the collector threads' memory back unnoticed.
TEST(GtkBridge, TheWebProcessStartsWithTheEnginesMemoryOptions) {
    ASSERT_TRUE(web_process_tuned);
    ShellRun run;
    run.config.windows = {page_window("main", "commands")};
    PageReports reports({"main"});
    // Each web process's environment, one entry a string.
    std::vector<std::vector<std::string>> environments;
    run.command = [&](shell::Shell& shell, shell::CommandCall call) {
        if (environments.empty()) {
            for (const pid_t pid : web_processes()) {
                std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
                auto& entries = environments.emplace_back();
                for (std::string entry; std::getline(in, entry, '\0');) entries.push_back(entry);
            }
        }
        if (reports.take(shell, call)) return true;
        call.responder.ok();
        return true;
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();

    ASSERT_FALSE(environments.empty()) << "a page ran, so a web process of this program did";
    for (const auto& entries : environments) {
        for (const auto* option : {"JSC_useBaselineJIT=false", "JSC_numberOfGCMarkers=1"}) {
            EXPECT_NE(std::ranges::find(entries, option), entries.end()) << option;
        }
    }
}

TEST(GtkBridge, ThePolicyDecidesWhetherAnInlineScriptRuns) {
    struct Case {
        const char* policy;
        bool runs;
    };
    // The last two are controls: without a script-src (or without any policy)
    // the very same page runs its inline script.
    for (const auto& c : {Case{shell_test::kTestPolicy, false},
                          Case{"default-src 'self' 'unsafe-inline'", true}, Case{"", true}}) {
        SCOPED_TRACE(c.policy);
        ShellRun run;
        run.config.content_security_policy = c.policy;
        // The second window's page runs in the first one's web process;
        // the policy holds there all the same.
        run.config.windows = {page_window("main", "inline"), page_window("today", "inline")};
        PageReports reports({"main", "today"});
        run.command = [&](shell::Shell& shell, shell::CommandCall call) {
            return reports.take(shell, call);
        };
        const auto status = run.run();
        ASSERT_TRUE(status) << status.error().user_text();
        ASSERT_EQ(*status, 0);
        EXPECT_EQ(reports.step("main", "inline_script_ran"), c.runs);
        EXPECT_EQ(reports.step("today", "inline_script_ran"), c.runs);
    }
}

TEST(GtkBridge, BinaryAnswersReachThePageAsBytes) {
    ShellRun run;
    run.config.windows = {page_window("main", "bytes")};
    PageReports reports({"main"});
    run.command = [&](shell::Shell& shell, shell::CommandCall call) {
        if (reports.take(shell, call)) return true;
        if (call.name == "all_bytes") {
            std::vector<std::uint8_t> all;
            for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
            call.responder.ok(Json::binary(std::move(all)));
        } else if (call.name == "no_bytes") {
            call.responder.ok(Json::binary({}));
        } else {
            return false;
        }
        return true;
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);

    Json all = Json::array();
    for (int b = 0; b < 256; ++b) all.push_back(b);
    EXPECT_EQ(unordered(reports.step("main", "all_bytes")),
              unordered(Json{{"ok", true}, {"status", 200}, {"bytes", all}, {"again", 404}}));
    EXPECT_EQ(
        unordered(reports.step("main", "no_bytes")),
        unordered(Json{{"ok", true}, {"status", 200}, {"bytes", Json::array()}, {"again", 404}}));
    EXPECT_EQ(reports.step("main", "unknown_answer"), 404);
}

}  // namespace
