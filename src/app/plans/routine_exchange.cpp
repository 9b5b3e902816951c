// Routine files through the desktop's file dialogs: export_routines and
// pick_routine_import.
//
// Neither task waits for the member: each opens its dialog through the
// shell (which shows it on the GTK main thread) and ends, and the dialog's
// answer starts the rest as a new task on the runtime. The call is answered
// exactly once, through the LaterAnswer the dispatcher hands the body; a
// dialog that goes away without an answer answers it with the dialog
// failure.
#include <memory>

#include "app/plans/file_replace.h"
#include "app/plans/plan_commands.h"
#include "app/plans/routine_file_error.h"
#include "base/try.h"
#include "base/uuid.h"
#include "engine/routines.h"
#include "plan/routine_import.h"

namespace app::plans {

namespace {

using shell::CommandCall;
using Chosen = std::optional<std::filesystem::path>;
using FileError = RoutineFileError::Kind;

const shell::FileFilter kRoutineFilter{"Vostrel routines", {"json"}};

// The call's answer while a dialog is open. Whoever drops the last copy
// without having answered (a dialog closed with the loop, a task the
// runtime refused) answers the dialog failure; later answers are ignored.
class PendingAnswer {
  public:
    explicit PendingAnswer(LaterAnswer answer) : answer_(std::move(answer)) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() { answer_.give(refuse(RoutineFileError(FileError::DialogFailed))); }
    void give(CommandResult result) { answer_.give(std::move(result)); }

  private:
    LaterAnswer answer_;
};

// The dialog's callback: a cancel is answered at once; a chosen file is
// handled by `then` on the runtime, away from the main thread, and its
// result is the answer.
template <class Then>
std::function<void(Chosen)> on_dialog_answer(App& app, std::shared_ptr<PendingAnswer> answer,
                                             Then then) {
    return [&app, answer = std::move(answer), then = std::move(then)](Chosen chosen) mutable {
        if (!chosen) {
            shell::Json cancelled = shell::Json::object();
            cancelled["status"] = "cancelled";
            return answer->give(std::move(cancelled));
        }
        // The shell answers a location with no path on this computer as an
        // empty path.
        if (chosen->empty() || !chosen->is_absolute()) {
            return answer->give(refuse(RoutineFileError(FileError::NotAFile)));
        }
        app.runtime.spawn([answer, then = std::move(then), path = std::move(*chosen)]() mutable {
            answer->give(then(path));
        });
    };
}

shell::Json rejected(const plan::ImportError& error) {
    shell::Json answer = shell::Json::object();
    answer["status"] = "rejected";
    answer["error"] = plan::import_error_json(error);
    return answer;
}

}  // namespace

std::expected<void, CommandFailure> export_routines(App& app, AppState& state,
                                                    const CommandCall& call, LaterAnswer later) {
    const auto stored = TRY(engine::routines_with_exchange(*state.engine));
    // The text is complete before the dialog opens: what changes while the
    // member chooses is not in this file.
    auto text = std::make_shared<const std::string>(plan::write_routine_file(stored));
    const std::size_t count = stored.size();

    auto answer = std::make_shared<PendingAnswer>(std::move(later));
    app.shell.pick_save_file(
        call.window_label, kRoutineFilter, std::string(plan::kSuggestedRoutineFileName),
        on_dialog_answer(app, answer,
                         [text, count](const std::filesystem::path& path) -> CommandResult {
                             if (!write_file_replacing(path, *text)) {
                                 return refuse(RoutineFileError(FileError::WriteFailed));
                             }
                             shell::Json exported = shell::Json::object();
                             exported["status"] = "exported";
                             exported["count"] = count;
                             exported["fileName"] = display_file_name(path);
                             return exported;
                         }));
    return {};
}

std::expected<void, CommandFailure> pick_routine_import(App& app, AppState& state,
                                                        const CommandCall& call,
                                                        LaterAnswer later) {
    // An earlier preview's token stops working whatever this pick ends in.
    if (!replace_routine_imports(state, std::nullopt)) {
        return refuse(RoutineFileError(FileError::Poisoned));
    }
    auto answer = std::make_shared<PendingAnswer>(std::move(later));
    app.shell.pick_open_file(
        call.window_label, kRoutineFilter,
        on_dialog_answer(app, answer, [&state](const std::filesystem::path& path) -> CommandResult {
            const auto stored = TRY(engine::routines_with_exchange(*state.engine));
            auto text = plan::read_routine_file_text(path);
            if (!text) return rejected(text.error());
            auto content = plan::read_routine_file(*text, stored);
            if (!content) return rejected(content.error());

            RoutineImport pending{base::new_uuid_v4(), std::move(content->prepared)};
            const std::string token = pending.token;
            if (!replace_routine_imports(state, std::move(pending))) {
                return refuse(RoutineFileError(FileError::Poisoned));
            }
            shell::Json preview = shell::Json::object();
            preview["status"] = "preview";
            preview["token"] = token;
            preview["fileName"] = display_file_name(path);
            shell::Json routines = shell::Json::array();
            for (const auto& routine : content->preview)
                routines.push_back(plan::imported_routine_json(routine));
            preview["routines"] = std::move(routines);
            return preview;
        }));
    return {};
}

}  // namespace app::plans
