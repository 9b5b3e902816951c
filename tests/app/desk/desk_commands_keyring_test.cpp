// The owner desk's commands against the fake organization server, with the
// desk session kept in a real Secret Service keyring: run by CTest inside a
// private D-Bus session with an unlocked GNOME Keyring (see
// tests/support/with_keyring.sh).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/desk/desk_slot.h"
#include "app/windows/tray.h"
#include "desk/account.h"
#include "engine/store_access.h"
#include "platform/keyring.h"
#include "support/pools.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"
#include "url/server_address.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using support::ScriptedAnswer;

constexpr std::string_view kService = "app.quenmarlo.agent";
constexpr std::string_view kEntry = "desktop-session";
constexpr const char* kSessions = "/v1/desktop/sessions";
constexpr const char* kCurrent = "/v1/desktop/sessions/current";
constexpr const char* kAccount = "/v1/sessions/current";
const std::string kMember = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kEnded = "Your session ended. Sign in again.";
const std::string kUnreachable =
    "The server could not be reached. Check your connection and try again.";
const std::string kUnexpected = "The server sent an unexpected response.";
const std::string kKeychain =
    "The system keychain is not available, so Vostrel Halyx cannot keep you signed in.";

std::string token(std::string_view tail = "tok-1") {
    return std::string(desk::desk_token_prefix()) + std::string(tail);
}

class DeskCommands : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside with_keyring.sh";
        manage_state();
        if (HasFatalFailure()) return;
        state().desk.desk_client.ca_pem = server.ca_pem();
        state().desk.open_in_browser = [this](const std::string& address) {
            opened.push_back(address);
            return browser_starts;
        };
        (void)platform::delete_password(kService, kEntry);
        ASSERT_TRUE(shell_.create_window(popover()));
    }

    static shell::WindowDescription popover() {
        shell::WindowDescription d;
        d.label = "main";
        d.visible = true;
        return d;
    }

    // Runs the command's body on this thread; answers (ok, value).
    std::pair<bool, shell::Json> run(const std::string& name,
                                     shell::Json args = shell::Json::object()) {
        std::pair<bool, shell::Json> answer{false, "unanswered"};
        shell::CommandCall call;
        call.name = name;
        call.args = std::move(args);
        call.responder =
            shell::Responder([&](bool ok, shell::Json value) { answer = {ok, std::move(value)}; });
        const app::CommandEntry* command = app::find_command(name);
        if (command == nullptr) return {false, "no such command"};
        app::run_command(app, *command, call);
        return answer;
    }
    std::pair<bool, shell::Json> failed(const std::string& text) {
        return {false, shell::Json(text)};
    }
    std::pair<bool, shell::Json> done() { return {true, shell::Json(nullptr)}; }

    void answer_sign_in(std::string issued = token()) {
        server.answer("POST", kSessions,
                      {.status = 201,
                       .body = json{{"token", issued},
                                    {"member_id", "0F8FAD5BD9CB469FA16570867728950E"},
                                    {"display_name", "Olga"},
                                    {"role", "auditor"}}
                                   .dump()});
        server.answer("DELETE", kCurrent, {.status = 204});
    }
    std::pair<bool, shell::Json> sign_in(std::string password = " secret pass ") {
        return run("desk_sign_in", {{"server", "  " + server.origin() + "/some/path?q=1 "},
                                    {"email", " olga@team.example\t"},
                                    {"password", password}});
    }
    shell::Json account_json() const {
        return shell::Json{{"memberId", kMember},
                           {"displayName", "Olga"},
                           {"role", "auditor"},
                           {"server", server.origin()}};
    }

    std::optional<std::string> stored_entry() {
        auto read = platform::read_password(kService, kEntry);
        if (!read) return std::nullopt;
        return std::string(read->text());
    }
    void store_entry(const std::string& text) {
        ASSERT_TRUE(platform::store_password(kService, kEntry, "test",
                                             base::SecretBuffer(std::string_view(text))));
    }
    // A session in the slot and in the keyring, as after a sign-in.
    void signed_in_at(const std::string& origin, std::string issued = token()) {
        desk::DeskSession session{*url::parse_server_address(origin),
                                  base::SecretBuffer(std::string_view(issued)),
                                  desk::build_desk_client(state().desk.desk_client)};
        ASSERT_TRUE(desk::save_desk_session(session, state().desk.desk_keyring));
        ASSERT_TRUE(app::set_desk_session(state(), std::move(session)));
    }
    void signed_in() { signed_in_at(server.origin()); }
    void open_owner_window() {
        shell::WindowDescription d;
        d.label = "owner";
        ASSERT_TRUE(shell_.create_window(d));
    }
    std::vector<std::string> owner_events() const {
        std::vector<std::string> events;
        for (const auto& e : shell_.emitted()) {
            if (e.target == std::optional<std::string>("owner"))
                events.push_back(e.event + " " + e.payload.dump());
        }
        return events;
    }
    void poison_slot() {
        try {
            auto held = state().desk.desk_session.lock();
            throw std::runtime_error("a holder failed");
        } catch (const std::runtime_error&) {
        }
        ASSERT_TRUE(state().desk.desk_session.is_poisoned());
    }
    void enroll() {
        auto db = engine::lock_store(engine());
        support::insert_enrollment(**db);
    }
    std::optional<std::string> last_problem() {
        return engine::lock_engine_state(engine()).value()->last_problem;
    }

    std::vector<std::string> opened;
    bool browser_starts = true;
};

// --- Sign-in ---------------------------------------------------------------

TEST_F(DeskCommands, SignInKeepsTheSessionReplacesTheOwnerWindowAndWipesThePassword) {
    answer_sign_in();
    open_owner_window();
    shell::CommandCall call;
    call.name = "desk_sign_in";
    call.args = {{"server", server.origin()},
                 {"email", "olga@team.example"},
                 {"password", "a password longer than the short-string buffer"}};
    std::pair<bool, shell::Json> answer;
    call.responder =
        shell::Responder([&](bool ok, shell::Json value) { answer = {ok, std::move(value)}; });
    app::run_command(app, *app::find_command("desk_sign_in"), call);

    ASSERT_TRUE(answer.first) << answer.second.dump();
    EXPECT_EQ(answer.second, account_json());
    EXPECT_EQ(stored_entry(), server.origin() + "\n" + token());
    EXPECT_TRUE(app::desk_signed_in(app));
    EXPECT_EQ(app::current_desk_session(state())->token.text(), token());
    // The old owner window was told to lock and destroyed; a new one is open
    // and the popover is hidden.
    EXPECT_EQ(owner_events(), std::vector<std::string>{"owner-lock \"closed\""});
    EXPECT_EQ(shell_.destroyed_labels(), std::vector<std::string>{"owner"});
    ASSERT_TRUE(shell_.window("owner"));
    EXPECT_EQ(shell_.window("owner")->description.url, "index.html?view=owner");
    EXPECT_FALSE(shell_.window("main")->visible);
    // Nothing of the password is left in the argument the page sent.
    const auto& left = *call.args["password"].get_ptr<const std::string*>();
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(std::string(left.data(), 20), std::string(20, '\0'));
}

TEST_F(DeskCommands, SignInSendsTheTrimmedAddressAndTheUnchangedPasswordOnly) {
    answer_sign_in();
    ASSERT_TRUE(sign_in().first);
    const auto requests = server.requests_to(kSessions);
    ASSERT_EQ(requests.size(), 1u);
    const auto body = json::parse(requests[0].body);
    EXPECT_EQ(body["email"], "olga@team.example");
    EXPECT_EQ(body["password"], " secret pass ");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[0].header("User-Agent"), "VostrelHalyx/0.6.8");
}

TEST_F(DeskCommands, SignInRefusalsStoreNothingAndSendNothingMore) {
    enroll();
    EXPECT_EQ(sign_in(),
              failed("This computer is connected to Quenmarlo Labs as an engineer, so it "
                     "can't sign in as an owner or admin."));
    EXPECT_TRUE(server.requests().empty());
    {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute_batch("DELETE FROM enrollment"));
    }
    EXPECT_EQ(
        run("desk_sign_in", {{"server", "http://team.example"}, {"email", "a"}, {"password", "b"}}),
        failed("Enter the address of your Vostrel Halyx server, starting with https://."));
    EXPECT_TRUE(server.requests().empty());

    server.answer("POST", kSessions,
                  {.status = 401, .body = R"({"error":{"message":"Wrong password."}})"});
    EXPECT_EQ(sign_in(), failed("Wrong password."));
    answer_sign_in(token().substr(0, 8));
    EXPECT_EQ(sign_in(), failed(kUnexpected));
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_FALSE(app::desk_signed_in(app));
    EXPECT_FALSE(shell_.window("owner"));
}

TEST_F(DeskCommands, ASignInWhoseKeyringWriteFailsEndsTheSessionItOpened) {
    answer_sign_in(token("fresh"));
    state().desk.desk_keyring.store = [](const base::SecretBuffer&) { return false; };
    EXPECT_EQ(sign_in(), failed(kKeychain));
    const auto ended = server.requests_to(kCurrent);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].method, "DELETE");
    EXPECT_EQ(ended[0].header("Authorization"), "Bearer " + token("fresh"));
    EXPECT_FALSE(app::desk_signed_in(app));
    EXPECT_FALSE(shell_.window("owner"));
    EXPECT_TRUE(shell_.window("main")->visible);
}

TEST_F(DeskCommands, ASignInThatFailsAfterTheKeyringWriteRemovesTheTokenAgain) {
    answer_sign_in(token("fresh"));
    poison_slot();
    EXPECT_EQ(sign_in(), failed(kEnded));
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_EQ(server.requests_to(kCurrent).size(), 1u);
    EXPECT_FALSE(shell_.window("owner"));
}

// --- Account ----------------------------------------------------------------

TEST_F(DeskCommands, TheAccountBringsAKeptSessionBackAfterARestart) {
    EXPECT_EQ(run("desk_account"), done());  // nothing kept: no server is asked
    EXPECT_TRUE(server.requests().empty());

    store_entry(server.origin() + "\n" + token("kept"));
    server.answer(
        "GET", kAccount,
        {.body = json{{"member", {{"id", kMember}, {"display_name", "Olga"}, {"role", "auditor"}}}}
                     .dump()});
    EXPECT_EQ(run("desk_account"), std::make_pair(true, account_json()));
    EXPECT_TRUE(app::desk_signed_in(app));
    EXPECT_EQ(server.requests_to(kAccount)[0].header("Authorization"), "Bearer " + token("kept"));

    // The slot is used from now on, not the entry.
    ASSERT_TRUE(platform::delete_password(kService, kEntry));
    EXPECT_TRUE(run("desk_account").first);
    EXPECT_EQ(server.requests_to(kAccount).size(), 2u);
}

TEST_F(DeskCommands, TheAccountOfAnEnrolledComputerIsNoneAndADamagedEntryGoes) {
    store_entry(server.origin() + "\n" + token());
    enroll();
    EXPECT_EQ(run("desk_account"), done());
    EXPECT_TRUE(server.requests().empty());
    {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute_batch("DELETE FROM enrollment"));
    }
    store_entry("no line feed here");
    EXPECT_EQ(run("desk_account"), done());
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DeskCommands, AnAccountAnswered401SignsTheDeskOut) {
    signed_in();
    open_owner_window();
    server.answer("GET", kAccount, {.status = 401, .body = "not json"});
    EXPECT_EQ(run("desk_account"), done());
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_FALSE(app::desk_signed_in(app));
    EXPECT_EQ(owner_events(), std::vector<std::string>{"owner-lock \"closed\""});
    EXPECT_FALSE(shell_.window("owner"));

    signed_in();
    server.answer("GET", kAccount,
                  {.status = 503, .body = R"({"error":{"message":"Down for upkeep."}})"});
    EXPECT_EQ(run("desk_account"), failed("Down for upkeep."));
    EXPECT_TRUE(app::desk_signed_in(app));  // the session stays
}

// --- Sign-out ---------------------------------------------------------------

TEST_F(DeskCommands, SignOutEndsTheSessionOnTheServerAndHere) {
    EXPECT_EQ(run("desk_sign_out"), failed(kEnded));
    signed_in();
    open_owner_window();
    ASSERT_TRUE(shell_.hide_window("main"));
    server.answer("DELETE", kCurrent, {.status = 204});
    EXPECT_EQ(run("desk_sign_out"), done());
    ASSERT_EQ(server.requests_to(kCurrent).size(), 1u);
    EXPECT_EQ(server.requests_to(kCurrent)[0].header("Authorization"), "Bearer " + token());
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_FALSE(app::desk_signed_in(app));
    EXPECT_FALSE(shell_.window("owner"));
    EXPECT_EQ(last_problem(), std::nullopt);
    // The popover comes back once its content height is known, or at the
    // latest after the pending show's delay.
    clock.advance(2s);
    shell_.run_due_timers();
    EXPECT_TRUE(shell_.window("main")->visible);
}

TEST_F(DeskCommands, SignOutFromAnUnreachableServerSignsOutHereAndSaysSo) {
    signed_in_at("https://127.0.0.1:9");
    EXPECT_EQ(run("desk_sign_out"), done());
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_FALSE(app::desk_signed_in(app));
    EXPECT_EQ(last_problem(), kUnreachable);
}

// --- Reads ------------------------------------------------------------------

TEST_F(DeskCommands, AReadRelaysTheAllowedPageWithItsQueryAsWritten) {
    EXPECT_EQ(run("desk_read", {{"path", "/v1/Team"}}), failed(kEnded));  // no session comes first
    signed_in();
    server.answer("GET", "/v1/members/0F8FAD5BD9CB469FA16570867728950E/day",
                  {.body = R"({"b":[1,2.5,"x"],"a":null})"});
    const auto day =
        run("desk_read",
            {{"path", "/v1/members/0F8FAD5BD9CB469FA16570867728950E/day?on=2026-12-14&x=%41"}});
    ASSERT_TRUE(day.first) << day.second.dump();
    EXPECT_EQ(nlohmann::json(day.second), json::parse(R"({"a":null,"b":[1,2.5,"x"]})"));
    const auto sent = server.requests_to("/v1/members/0F8FAD5BD9CB469FA16570867728950E/day");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target,
              "/v1/members/0F8FAD5BD9CB469FA16570867728950E/day?on=2026-12-14&x=%41");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token());

    for (const auto& [body, value] : std::vector<std::pair<std::string, shell::Json>>{
             {"[1,2]", shell::Json::array({1, 2})}, {"\"text\"", "text"}, {"7", 7}}) {
        server.answer("GET", "/v1/team", {.body = body});
        EXPECT_EQ(run("desk_read", {{"path", "/v1/team"}}), std::make_pair(true, value)) << body;
    }
    for (const std::string body : {"", "{\"a\":1}x", "{\"a\":1,\"a\":2}"}) {
        server.answer("GET", "/v1/team", {.body = body});
        EXPECT_EQ(run("desk_read", {{"path", "/v1/team"}}), failed(kUnexpected)) << body;
    }
    server.clear_requests();
    for (const char* path :
         {"/v1/team/", "/v1/Team", "//v1/team", "/v1/team/x", "/v1/team?a b", "?x", "/v1/"}) {
        EXPECT_EQ(run("desk_read", {{"path", path}}),
                  failed("The desktop app cannot open this page."))
            << path;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DeskCommands, ReadsAnswered401SignTheDeskOutEachSayingTheSessionEnded) {
    signed_in();
    open_owner_window();
    server.answer("GET", "/v1/audit", {.status = 401});
    EXPECT_EQ(run("desk_read", {{"path", "/v1/audit?page=1"}}), failed(kEnded));
    EXPECT_EQ(stored_entry(), std::nullopt);
    EXPECT_FALSE(shell_.window("owner"));
    // A read that started with a copy of the session meets the 401 too; the
    // desk is already signed out, and that is no failure.
    signed_in();
    const auto copy = app::current_desk_session(state());
    ASSERT_TRUE(app::forget_desk_session(app));
    ASSERT_TRUE(app::set_desk_session(state(), copy->copy()));
    ASSERT_TRUE(app::forget_desk_session(app));
    EXPECT_EQ(run("desk_read", {{"path", "/v1/audit"}}), failed(kEnded));
}

TEST_F(DeskCommands, BinaryReadsReachThePageAsTheBytesThemselves) {
    signed_in();
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    server.answer("GET", "/v1/screenshots/" + id + "/thumbnail",
                  {.body = all, .content_type = "image/png"});
    server.answer("GET", "/v1/screenshots/" + id + "/image",
                  {.body = "", .content_type = "text/plain"});

    const auto thumbnail =
        run("desk_read_bytes", {{"path", "/v1/screenshots/" + id + "/thumbnail"}});
    ASSERT_TRUE(thumbnail.first) << thumbnail.second.dump();
    ASSERT_TRUE(thumbnail.second.is_binary());
    EXPECT_EQ(
        std::string(thumbnail.second.get_binary().begin(), thumbnail.second.get_binary().end()),
        all);

    const auto image = run("desk_read_bytes", {{"path", "/v1/screenshots/" + id + "/image"}});
    ASSERT_TRUE(image.first);
    ASSERT_TRUE(image.second.is_binary());
    EXPECT_TRUE(image.second.get_binary().empty());

    server.answer("GET", "/v1/screenshots/" + id + "/image", {.body = all, .cut_body = true});
    EXPECT_EQ(run("desk_read_bytes", {{"path", "/v1/screenshots/" + id + "/image"}}),
              failed(kUnreachable));
    EXPECT_EQ(run("desk_read", {{"path", "/v1/screenshots/" + id + "/image"}}),
              failed(kUnexpected));
    EXPECT_EQ(run("desk_read_bytes", {{"path", "/v1/screenshots/" + id + "x/image"}}),
              failed("The desktop app cannot open this page."));
}

// --- Windows and the web panel ----------------------------------------------

TEST_F(DeskCommands, TheWebPanelOpensTheSessionsOriginInTheBrowser) {
    EXPECT_EQ(run("open_web_panel"), failed(kEnded));
    signed_in_at("https://Team.Example:8443/panel/");
    EXPECT_EQ(run("open_web_panel"), done());
    EXPECT_EQ(opened, std::vector<std::string>{"https://team.example:8443"});
    browser_starts = false;
    EXPECT_EQ(run("open_web_panel"), failed("Vostrel Halyx could not open the web panel."));
}

TEST_F(DeskCommands, TheOwnerWindowOpensWithOrWithoutASessionAndTheTrayFollowsTheSlot) {
    EXPECT_EQ(run("open_owner_window"), done());
    ASSERT_TRUE(shell_.window("owner"));
    ASSERT_TRUE(shell_.hide_window("owner"));
    EXPECT_EQ(run("open_owner_window"), done());  // the same window, shown
    EXPECT_TRUE(shell_.window("owner")->visible);
    EXPECT_EQ(shell_.created_labels(), (std::vector<std::string>{"main", "owner"}));

    ASSERT_TRUE(shell_.hide_window("owner"));
    const app::TrayClick left{app::TrayClick::Button::Left, app::TrayClick::Phase::Release,
                              std::nullopt};
    signed_in();
    app::handle_tray_click(app, left);
    EXPECT_TRUE(shell_.window("owner")->visible);
    EXPECT_TRUE(shell_.window("main")->visible);  // the popover is not touched
    poison_slot();
    EXPECT_FALSE(app::desk_signed_in(app));
}

TEST_F(DeskCommands, TheCommandsAreInTheDispatchersTable) {
    route_commands();
    for (const char* name : {"desk_sign_in", "desk_account", "desk_sign_out", "desk_read",
                             "desk_read_bytes", "open_owner_window", "open_web_panel"}) {
        EXPECT_NE(app::find_command(name), nullptr) << name;
    }
    const auto answer = shell_.call_command("desk_read", {{"path", "/v1/team"}}, "owner");
    support::wait_for_pools(app);
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(answer->value, kEnded);
}

}  // namespace
