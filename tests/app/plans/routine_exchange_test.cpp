// Routine files through the file dialogs of the recording shell: export,
// pick, apply and cancel, on a real store and real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands/dispatcher.h"
#include "app/plans/file_replace.h"
#include "plans_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace plans_test;
using plan::BlockKind;

constexpr const char* kFocus = "0f8e2a6c-3b1d-4c5e-9a7b-000000000001";

const std::string kGoodFile =
    R"({"format":"vostrel-routine","version":1,"source":"elsewhere","routines":[
  {"id":"morning","name":"Mornings","days":["mon","tue"],"colour":"teal","blocks":[
    {"name":"Focus","category":"work","placement":"fixed","start":"09:00","end":"10:30",
     "pomodoro":{"focusMinutes":25,"breakMinutes":5,"count":3}},
    {"name":"Walk","category":"rest","placement":"soft","start":"12:00","minutes":30}]}]})";

class RoutineFiles : public PlansFixture {
  protected:
    void SetUp() override {
        PlansFixture::SetUp();
        folder = home / "exports";
        fs::create_directories(folder);
    }

    // A task command up to its dialog, which the member then answers.
    std::shared_ptr<const support::RecordingShell::Answer> through_dialog(
        const std::string& command, std::optional<fs::path> chosen, Json args = Json::object()) {
        auto answer = shell_.call_command(command, std::move(args));
        runtime.wait_idle();
        if (!answer->answered) {
            EXPECT_TRUE(shell_.answer_file_dialog(std::move(chosen)))
                << command << " opened no dialog";
            runtime.wait_idle();
        }
        EXPECT_TRUE(answer->answered) << command;
        return answer;
    }
    Json routines_now() { return ok_value("routines"); }
    std::string table() {
        return query_text(
                   "SELECT group_concat(id || name || days || blocks || COALESCE(exchange, '-'), "
                   "';') FROM routines")
            .value_or("");
    }

    fs::path folder;
};

TEST_F(RoutineFiles, ExportWritesEveryRoutineThroughTheSaveDialog) {
    add_routine(kRoutine, "Week", 31, {block(kFocus, BlockKind::Work, 540, 600)});
    start();
    const fs::path target = folder / "routines.vostrel-routine.json";
    auto answer = through_dialog("export_routines", target);
    ASSERT_TRUE(answer->ok) << answer->value;
    EXPECT_EQ(answer->value, (Json{{"status", "exported"},
                                   {"count", 1},
                                   {"fileName", "routines.vostrel-routine.json"}}));
    const auto dialogs = shell_.file_dialogs();
    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].parent_label, "main");
    EXPECT_EQ(dialogs[0].suggested_name, "routines.vostrel-routine.json");
    EXPECT_EQ(dialogs[0].filter.name, "Vostrel routines");
    EXPECT_EQ(dialogs[0].filter.extensions, (std::vector<std::string>{"json"}));

    const std::string text = support::read_text(target);
    EXPECT_TRUE(text.starts_with("{\n  \"format\": \"vostrel-routine\",\n  \"version\": 1,\n"))
        << text;
    EXPECT_NE(text.find(kFocus), std::string::npos);
    EXPECT_FALSE(fs::exists(app::temporary_path_for(target)));
    struct stat info{};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(RoutineFiles, CancellingTheExportWritesNothing) {
    start();
    auto answer = through_dialog("export_routines", std::nullopt);
    EXPECT_EQ(answer->value, (Json{{"status", "cancelled"}}));
    EXPECT_TRUE(fs::is_empty(folder));
}

// The temporary file is made exclusively: whatever already stands at its
// name is never written through, and a failure leaves the old file alone.
TEST_F(RoutineFiles, TheTemporaryFileIsNeverWrittenThroughAndAFailureKeepsTheOldFile) {
    add_routine(kRoutine, "Week", 31, {});
    start();
    const fs::path target = folder / "mine.json";
    const fs::path victim = folder / "victim.txt";
    support::write_text(victim, "precious");
    support::write_text(target, "the earlier export");
    fs::create_symlink(victim, app::temporary_path_for(target));
    auto answer = through_dialog("export_routines", target);
    ASSERT_TRUE(answer->ok) << answer->value;
    EXPECT_EQ(support::read_text(victim), "precious");
    EXPECT_TRUE(support::read_text(target).starts_with("{\n"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(app::temporary_path_for(target))));

    // A folder in the temporary file's place can be neither replaced nor
    // written: the export fails and the earlier file is as it was.
    support::write_text(target, "the earlier export");
    fs::create_directory(app::temporary_path_for(target));
    answer = through_dialog("export_routines", target);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, "the routines could not be written to that file");
    EXPECT_EQ(support::read_text(target), "the earlier export");

    answer = through_dialog("export_routines", fs::path("relative.json"));
    EXPECT_EQ(answer->value, "the chosen location is not a file on this computer");
}

// The dialogs answer a location that is no file here (a network place) with
// an empty path: both commands say so rather than reading it as a cancel.
TEST_F(RoutineFiles, ALocationThatIsNoFileHereFailsBothCommands) {
    add_routine(kRoutine, "Week", 31, {});
    start();
    for (const char* command : {"export_routines", "pick_routine_import"}) {
        const auto answer = through_dialog(command, fs::path());
        EXPECT_FALSE(answer->ok) << command;
        EXPECT_EQ(answer->value, "the chosen location is not a file on this computer") << command;
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(RoutineFiles, AFailedWriteNamesItsStepAndTheSystemsReason) {
    const auto missing = app::write_file_replacing(folder / "no-such-folder" / "x.json", "{}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().step, app::FileWriteError::Step::Create);
    EXPECT_EQ(missing.error().user_text(), "create: No such file or directory");
    fs::create_directory(folder / "taken");
    const auto over_folder = app::write_file_replacing(folder / "taken", "{}");
    ASSERT_FALSE(over_folder);
    EXPECT_EQ(over_folder.error().step, app::FileWriteError::Step::Rename);
    EXPECT_EQ(app::FileWriteError{app::FileWriteError::Step::Write}.user_text(),
              "write: no bytes taken");
}

TEST_F(RoutineFiles, PickPreviewApplyOnce) {
    const fs::path file = folder / "from-elsewhere.json";
    support::write_text(file, kGoodFile);
    start();
    auto pick = through_dialog("pick_routine_import", file);
    ASSERT_TRUE(pick->ok) << pick->value;
    EXPECT_FALSE(shell_.file_dialogs().at(0).save);
    EXPECT_EQ(shell_.file_dialogs().at(0).filter.name, "Vostrel routines");
    const Json& preview = pick->value;
    EXPECT_EQ(preview["status"], "preview");
    EXPECT_EQ(preview["fileName"], "from-elsewhere.json");
    ASSERT_EQ(preview["routines"].size(), 1U);
    EXPECT_EQ(preview["routines"][0]["name"], "Mornings");
    EXPECT_EQ(preview["routines"][0]["days"], 3);
    EXPECT_EQ(preview["routines"][0]["replaces"], nullptr);
    EXPECT_EQ(
        preview["routines"][0]["notes"],
        Json::parse(
            R"([{"code":"restAsPersonal","block":"Walk"},{"code":"softAsFixed","block":"Walk"}])"));
    EXPECT_EQ(table(), "") << "nothing is stored before the member confirms";

    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", preview["token"]}}), 1);
    EXPECT_EQ(error_value("apply_routine_import", Json{{"token", preview["token"]}}),
              "this import is no longer open. Choose the file again.");
    const Json routines = routines_now();
    ASSERT_EQ(routines.size(), 1U);
    EXPECT_EQ(routines[0]["blocks"][1]["kind"], "personal");

    // Exported again, the file's own wording and members come back.
    const fs::path out = folder / "again.json";
    ASSERT_TRUE(through_dialog("export_routines", out)->ok);
    const Json exported = Json::parse(support::read_text(out));
    EXPECT_EQ(exported["source"], "elsewhere");
    EXPECT_EQ(exported["routines"][0]["id"], "morning");
    EXPECT_EQ(exported["routines"][0]["colour"], "teal");
    EXPECT_EQ(exported["routines"][0]["blocks"][0]["pomodoro"]["count"], 3);
    EXPECT_EQ(exported["routines"][0]["blocks"][1]["category"], "rest");
    EXPECT_EQ(exported["routines"][0]["blocks"][1]["minutes"], 30);

    // The same file picked again replaces what the first import stored.
    pick = through_dialog("pick_routine_import", out);
    ASSERT_TRUE(pick->ok);
    EXPECT_EQ(pick->value["routines"][0]["replaces"], "Mornings");
    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", pick->value["token"]}}), 1);
    EXPECT_EQ(routines_now().size(), 1U);
}

// An import does not check the days of the routines already stored, so two
// may end up on one weekday; the agent's own export still imports back, and
// gives the day to the routine that fills it.
TEST_F(RoutineFiles, AfterAnImportThatSharesADayTheExportStillImportsBack) {
    add_routine(kRoutine, "Week", 31, {});
    const fs::path file = folder / "from-elsewhere.json";
    support::write_text(file, kGoodFile);
    start();
    auto pick = through_dialog("pick_routine_import", file);
    ASSERT_TRUE(pick->ok) << pick->value;
    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", pick->value["token"]}}), 1);
    const Json stored = routines_now();
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_EQ(stored[0]["name"], "Mornings");
    EXPECT_EQ(stored[1]["days"], 31) << "the import left Monday and Tuesday in both";

    const fs::path out = folder / "mine.json";
    ASSERT_TRUE(through_dialog("export_routines", out)->ok);
    const Json exported = Json::parse(support::read_text(out));
    EXPECT_EQ(exported["routines"][0]["days"], Json::parse(R"(["mon","tue"])"));
    EXPECT_EQ(exported["routines"][1]["days"], Json::parse(R"(["wed","thu","fri"])"));
    pick = through_dialog("pick_routine_import", out);
    ASSERT_TRUE(pick->ok) << pick->value;
    EXPECT_EQ(pick->value["status"], "preview") << pick->value;
}

// Another program's file may name one of the agent's routines with its id in
// capitals: that text is an id of its own, so the routine comes in beside
// ours, and the export that then carries both ids imports back.
TEST_F(RoutineFiles, AnIdInCapitalsComesInAsItsOwnRoutineAndTheExportImportsBack) {
    add_routine(kRoutine, "Alpha", 1, {block(kFocus, BlockKind::Work, 540, 600)});
    const fs::path file = folder / "from-elsewhere.json";
    support::write_text(file, R"({"format":"vostrel-routine","version":1,"routines":[
  {"id":"7D3E9C10-5555-4ABC-8DEF-000000000001","name":"Alpha copy","days":["tue"],"blocks":[]}]})");
    start();
    auto pick = through_dialog("pick_routine_import", file);
    ASSERT_EQ(pick->value["status"], "preview") << pick->value;
    EXPECT_EQ(pick->value["routines"][0]["replaces"], nullptr);
    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", pick->value["token"]}}), 1);
    ASSERT_EQ(routines_now().size(), 2U);

    const fs::path out = folder / "mine.json";
    ASSERT_TRUE(through_dialog("export_routines", out)->ok);
    const Json exported = Json::parse(support::read_text(out));
    ASSERT_EQ(exported["routines"].size(), 2U);
    EXPECT_EQ(exported["routines"][0]["id"], kRoutine);
    EXPECT_EQ(exported["routines"][1]["id"], "7D3E9C10-5555-4ABC-8DEF-000000000001");

    pick = through_dialog("pick_routine_import", out);
    ASSERT_EQ(pick->value["status"], "preview") << pick->value;
    EXPECT_EQ(pick->value["routines"][0]["replaces"], "Alpha");
    EXPECT_EQ(pick->value["routines"][1]["replaces"], "Alpha copy");
    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", pick->value["token"]}}), 2);
    EXPECT_EQ(routines_now().size(), 2U);
}

// An import may not leave more routines than a routine file holds, as a save
// may not; one that only replaces stored routines always may.
TEST_F(RoutineFiles, AnImportThatWouldLeaveMoreThan50RoutinesIsRefusedWhole) {
    for (std::size_t n = 0; n < 49; ++n) add_routine(nth_routine_id(n).c_str(), "R", 0, {});
    const fs::path file = folder / "two.json";
    support::write_text(file, R"({"format":"vostrel-routine","version":1,"routines":[
  {"id":"a","name":"A","days":[],"blocks":[]},{"id":"b","name":"B","days":[],"blocks":[]}]})");
    start();
    const std::string before = table();
    auto pick = through_dialog("pick_routine_import", file);
    ASSERT_EQ(pick->value["status"], "preview") << pick->value;
    EXPECT_EQ(error_value("apply_routine_import", Json{{"token", pick->value["token"]}}),
              "you can keep at most 50 routines, since a routine file holds no more. Delete some "
              "to make room.");
    EXPECT_EQ(table(), before);

    const fs::path replacing = folder / "replacing.json";
    support::write_text(replacing, R"({"format":"vostrel-routine","version":1,"routines":[
  {"id":")" + nth_routine_id(0) + R"(","name":"Renamed","days":[],"blocks":[]},
  {"id":"a","name":"A","days":[],"blocks":[]}]})");
    pick = through_dialog("pick_routine_import", replacing);
    ASSERT_EQ(pick->value["status"], "preview") << pick->value;
    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", pick->value["token"]}}), 2);
    EXPECT_EQ(routines_now().size(), 50U);
}

// Routines stored beyond a limit before the limits were kept on save still
// leave in a file, and its import says which limit the file passes.
TEST_F(RoutineFiles, AStoreBeyondALimitStillExportsAndItsImportNamesTheLimit) {
    for (std::size_t n = 0; n < 51; ++n) add_routine(nth_routine_id(n).c_str(), "R", 0, {});
    start();
    const fs::path many = folder / "many.json";
    auto exported = through_dialog("export_routines", many);
    ASSERT_TRUE(exported->ok) << exported->value;
    EXPECT_EQ(exported->value["count"], 51);
    EXPECT_EQ(through_dialog("pick_routine_import", many)->value,
              Json::parse(R"({"status":"rejected","error":{"kind":"invalid","problems":[
                {"routine":null,"block":null,"issue":{"code":"tooManyRoutines","maximum":50}}]}})"));

    for (std::size_t n = 1; n < 51; ++n) {
        ok_value("delete_routine", Json{{"id", nth_routine_id(n)}});
    }
    plant("UPDATE routines SET name = 'Long', blocks = '" +
          plan::blocks_to_json(short_blocks(101)) + "'");
    const fs::path long_routine = folder / "long.json";
    ASSERT_TRUE(through_dialog("export_routines", long_routine)->ok);
    EXPECT_EQ(through_dialog("pick_routine_import", long_routine)->value,
              Json::parse(R"({"status":"rejected","error":{"kind":"invalid","problems":[
                {"routine":"Long","block":null,"issue":{"code":"tooManyBlocks","maximum":100}}]}})"));
}

TEST_F(RoutineFiles, ATokenWorksOnlyForTheLatestPickUntilCancelled) {
    const fs::path file = folder / "good.json";
    support::write_text(file, kGoodFile);
    start();
    const Json first = through_dialog("pick_routine_import", file)->value;
    EXPECT_EQ(through_dialog("pick_routine_import", std::nullopt)->value,
              (Json{{"status", "cancelled"}}));
    EXPECT_EQ(error_value("apply_routine_import", Json{{"token", first["token"]}}),
              "this import is no longer open. Choose the file again.");

    const Json second = through_dialog("pick_routine_import", file)->value;
    EXPECT_EQ(error_value("apply_routine_import", Json{{"token", "not a token"}}),
              "invalid args `token` for command `apply_routine_import`: invalid value: string "
              "\"not a token\", expected a UUID");
    ok_value("cancel_routine_import");
    ok_value("cancel_routine_import");
    EXPECT_EQ(error_value("apply_routine_import", Json{{"token", second["token"]}}),
              "this import is no longer open. Choose the file again.");
    EXPECT_EQ(table(), "");
}

TEST_F(RoutineFiles, AFileWithoutRoutinesPreviewsAndAppliesNothing) {
    add_routine(kRoutine, "Kept", 1, {});
    start();
    const fs::path file = folder / "empty.json";
    support::write_text(file, R"({"format":"vostrel-routine","version":1,"routines":[]})");
    const std::string before = table();
    const Json preview = through_dialog("pick_routine_import", file)->value;
    EXPECT_EQ(preview["routines"], Json::array());
    EXPECT_EQ(preview["token"].get<std::string>().size(), 36U);
    EXPECT_EQ(ok_value("apply_routine_import", Json{{"token", preview["token"]}}), 0);
    EXPECT_EQ(table(), before);
}

// Every file that cannot be used is answered with its reason; nothing is
// stored and nothing is left pending.
TEST_F(RoutineFiles, FilesThatCannotBeUsed) {
    add_routine(kRoutine, "Kept", 1, {block(kFocus, BlockKind::Work, 540, 600)});
    start();
    const std::string before = table();
    const auto make = [&](const std::string& name, const std::string& text) {
        support::write_text(folder / name, text);
        return folder / name;
    };
    const fs::path huge = folder / "huge.json";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 100 * 1024 * 1024), 0);
        ::close(fd);
    }
    // A named pipe that nobody writes to would hold a blocking open for
    // ever, and the command with it; a link is not followed.
    const fs::path pipe = folder / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path link = folder / "link.json";
    fs::create_symlink(make("target.json", kGoodFile), link);
    std::string just_over(plan::kLargestRoutineFile + 1, ' ');
    std::string at_limit(plan::kLargestRoutineFile, ' ');
    at_limit.replace(0, 2, "[]");
    const std::pair<fs::path, std::string> cases[] = {
        {huge, R"({"kind":"tooLarge"})"},
        {make("over.json", just_over), R"({"kind":"tooLarge"})"},
        {make("limit.json", at_limit), R"({"kind":"notRoutineFile"})"},
        {folder, R"({"kind":"unreadable"})"},
        {folder / "gone.json", R"({"kind":"unreadable"})"},
        {"/proc/self/mem", R"({"kind":"unreadable"})"},
        {pipe, R"({"kind":"unreadable"})"},
        {link, R"({"kind":"unreadable"})"},
        {"/dev/zero", R"({"kind":"unreadable"})"},
        {make("utf16.json", std::string("\xff\xfe{\0}\0", 6)), R"({"kind":"notJson"})"},
        {make("bom.json", "\xef\xbb\xbf{}"), R"({"kind":"notJson"})"},
        {make("text.json", "routines: yes"), R"({"kind":"notJson"})"},
        {make("v2.json", R"({"format":"vostrel-routine","version":2})"),
         R"({"kind":"unsupportedVersion","version":"2"})"},
        {make(
             "broken.json",
             R"({"format":"vostrel-routine","version":1,"routines":[{"id":"x","name":"A","days":["mon"],)"
             R"("blocks":[{"name":"B","category":"work","placement":"fixed","start":"10:00","end":"09:00"}]}]})"),
         R"({"kind":"invalid","problems":[{"routine":"A","block":"B","issue":{"code":"endBeforeStart"}}]})"},
    };
    const fs::path good = make("good.json", kGoodFile);
    for (const auto& [path, error] : cases) {
        // A good pick first, so that each bad one is seen to drop it.
        const Json token = through_dialog("pick_routine_import", good)->value["token"];
        auto answer = through_dialog("pick_routine_import", path);
        ASSERT_TRUE(answer->ok) << path << ": " << answer->value;
        EXPECT_EQ(answer->value, (Json{{"status", "rejected"}, {"error", Json::parse(error)}}))
            << path;
        EXPECT_EQ(error_value("apply_routine_import", Json{{"token", token}}),
                  "this import is no longer open. Choose the file again.");
        EXPECT_EQ(table(), before) << path;
    }
}

// A dialog that goes away unanswered (here with the shell that held it)
// answers the export with the dialog failure instead of leaving it waiting.
TEST(RoutineDialogs, ADialogDroppedUnansweredFailsTheCommand) {
    support::TempDir dir;
    support::FakeClock clock;
    base::TaskPool runtime{1};
    auto shell = std::make_unique<support::RecordingShell>();
    app::App application{*shell, runtime, clock, app::build_app_context()};
    auto state = std::make_unique<app::AppState>();
    auto db = store::open_store(dir.path());
    ASSERT_TRUE(db);
    state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
    application.manage(std::move(state));
    shell::Hooks hooks;
    hooks.command = [&](shell::Shell&, shell::CommandCall call) {
        return app::dispatch_command(application, std::move(call));
    };
    shell->set_hooks(std::move(hooks));
    auto answer = shell->call_command("export_routines", Json::object());
    runtime.wait_idle();
    ASSERT_FALSE(answer->answered) << "the export waits for the member";
    ASSERT_EQ(shell->file_dialogs().size(), 1U);
    // The dialog still open goes with the shell; nothing uses the shell after.
    shell.reset();
    EXPECT_TRUE(answer->answered);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, "the file dialog stopped unexpectedly. Try again.");
}

}  // namespace
