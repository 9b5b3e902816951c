#include "dunst.h"

#include <pango/pango.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace shell_test {

namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kDunstInterface[] = "org.dunstproject.cmd0";
// Only a safety net: dunst takes its name, answers and ends at once.
constexpr guint kLimitSeconds = 20;
constexpr int kCallLimitMs = 20'000;

struct ContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct SourceDestroy {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// Turns `context` until `done` holds or the limit has passed; whether done.
template <class Done>
bool turn_until(GMainContext* context, Done done) {
    bool timed_out = false;
    const std::unique_ptr<GSource, SourceDestroy> timer(
        g_timeout_source_new_seconds(kLimitSeconds));
    g_source_set_callback(
        timer.get(),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    g_source_attach(timer.get(), context);
    while (!done() && !timed_out) g_main_context_iteration(context, TRUE);
    return done();
}

// The context dunst's process and name are watched on, the caller's thread
// default while a watch is made or turned.
GMainContext* watch_context() {
    static GMainContext* const context = g_main_context_new();
    return context;
}

class OnWatchContext {
  public:
    OnWatchContext() { g_main_context_push_thread_default(watch_context()); }
    ~OnWatchContext() { g_main_context_pop_thread_default(watch_context()); }
    OnWatchContext(const OnWatchContext&) = delete;
    OnWatchContext& operator=(const OnWatchContext&) = delete;
};

std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string config_text(const Dunst::Settings& settings) {
    // Every field a member sees in one text: the sender, the title and the
    // body, each on a line of its own.
    return "[global]\n"
           "    markup = " +
           settings.markup +
           "\n"
           "    format = \"%a\\n%s\\n%b\"\n"
           "    icon_path = " +
           settings.icon_folder.string() + "\n";
}

handles::GVariantPtr call(GDBusConnection* bus, const char* interface, const char* method,
                          const GVariantType* answer, std::string& error_text) {
    handles::ErrorSlot error;
    handles::GVariantPtr reply(g_dbus_connection_call_sync(bus, kName, kPath, interface, method,
                                                           nullptr, answer, G_DBUS_CALL_FLAGS_NONE,
                                                           kCallLimitMs, nullptr, error.out()));
    if (!reply) error_text = std::string(method) + ": " + error.message();
    return reply;
}

bool name_has_owner(GDBusConnection* bus) {
    const handles::GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        kCallLimitMs, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
}

std::string string_of(GVariant* entry, const char* key) {
    const gchar* value = nullptr;
    return g_variant_lookup(entry, key, "&s", &value) ? value : "";
}

// The text Pango draws for `markup`, as dunst hands it to Pango.
std::expected<std::string, std::string> drawn_text(const std::string& markup) {
    handles::ErrorSlot error;
    gchar* text = nullptr;
    if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, error.out())) {
        return std::unexpected("dunst cannot read \"" + markup +
                               "\" as markup and draws it stripped: " + error.message());
    }
    return handles::take_string(text);
}

// The fields of each notification that `dunst -print` printed, by id:
// "\tkey: 'value'" lines between "{" and "}".
std::map<int, std::map<std::string, std::string>> printed_fields(const std::string& printed) {
    std::map<int, std::map<std::string, std::string>> by_id;
    std::map<std::string, std::string> fields;
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "}") {
            if (fields.contains("id")) by_id[std::stoi(fields["id"])] = fields;
            fields.clear();
            continue;
        }
        const auto colon = line.find(": ");
        if (!line.starts_with('\t') || colon == std::string::npos) continue;
        std::string value = line.substr(colon + 2);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = value.substr(1, value.size() - 2);
        }
        fields[line.substr(1, colon - 1)] = value;
    }
    return by_id;
}

}  // namespace

std::expected<std::unique_ptr<Dunst>, Dunst::Failure> Dunst::start(const Settings& settings,
                                                                   const fs::path& folder) {
    const handles::GCharPtr program(g_find_program_in_path("dunst"));
    if (!program) return std::unexpected(Failure{true, "dunst is not installed"});
    std::unique_ptr<Dunst> dunst(new Dunst());
    handles::ErrorSlot error;
    dunst->bus_ = handles::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!dunst->bus_) return std::unexpected(Failure{false, "no session bus: " + error.message()});
    if (name_has_owner(dunst->bus_.get())) {
        return std::unexpected(Failure{false, std::string("something else holds ") + kName});
    }

    const fs::path config = folder / "dunstrc";
    std::ofstream(config) << config_text(settings);
    dunst->printed_ = folder / "printed.txt";
    dunst->log_ = folder / "log.txt";
    const auto launcher = handles::GObjectPtr<GSubprocessLauncher>::adopt(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_set_stdout_file_path(launcher.get(), dunst->printed_.c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), dunst->log_.c_str());

    const OnWatchContext on_watch_context;
    bool appeared = false;
    const guint watch = g_bus_watch_name_on_connection(
        dunst->bus_.get(), kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) {
            *static_cast<bool*>(flag) = true;
        },
        nullptr, &appeared, nullptr);
    dunst->process_ = handles::GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawn(
        launcher.get(), error.out(), program.get(), "-config", config.c_str(), "-print", nullptr));
    if (!dunst->process_) {
        g_bus_unwatch_name(watch);
        return std::unexpected(Failure{true, "dunst does not start: " + error.message()});
    }
    g_subprocess_wait_async(
        dunst->process_.get(), nullptr,
        [](GObject*, GAsyncResult*, gpointer flag) {
            const std::unique_ptr<std::shared_ptr<bool>> ended(
                static_cast<std::shared_ptr<bool>*>(flag));
            **ended = true;
        },
        new std::shared_ptr<bool>(dunst->ended_));
    turn_until(watch_context(), [&] { return appeared || *dunst->ended_; });
    g_bus_unwatch_name(watch);
    if (appeared) return dunst;
    if (*dunst->ended_) {
        return std::unexpected(
            Failure{true, "dunst ended at its start: " + read_text(dunst->log_)});
    }
    return std::unexpected(Failure{false, "dunst did not take its name in time"});
}

Dunst::~Dunst() {
    if (process_ && !*ended_) {
        g_subprocess_force_exit(process_.get());
        wait_until_ended();
    }
}

bool Dunst::wait_until_ended() {
    const OnWatchContext on_watch_context;
    return turn_until(watch_context(), [&] { return *ended_; });
}

std::expected<std::vector<Dunst::Shown>, Dunst::Failure> Dunst::finish() {
    std::string error;
    // Closed notifications move to the history, which lists them newest
    // first.
    if (!call(bus_.get(), kDunstInterface, "NotificationCloseAll", nullptr, error)) {
        return std::unexpected(Failure{false, error});
    }
    const auto history = call(bus_.get(), kDunstInterface, "NotificationListHistory",
                              G_VARIANT_TYPE("(aa{sv})"), error);
    if (!history) return std::unexpected(Failure{false, error});
    // dunst prints each notification at once but writes the file in full
    // only when it ends, which SIGTERM asks of it.
    g_subprocess_send_signal(process_.get(), SIGTERM);
    if (!wait_until_ended()) return std::unexpected(Failure{false, "dunst did not end in time"});
    auto printed = printed_fields(read_text(printed_));

    std::vector<Shown> shown;
    const handles::GVariantPtr entries(g_variant_get_child_value(history.get(), 0));
    for (gsize i = g_variant_n_children(entries.get()); i > 0; --i) {
        const handles::GVariantPtr entry(g_variant_get_child_value(entries.get(), i - 1));
        gint32 id = 0;
        g_variant_lookup(entry.get(), "id", "i", &id);
        auto& fields = printed[id];
        shown.push_back(Shown{string_of(entry.get(), "appname"), fields["icon"],
                              string_of(entry.get(), "icon_path"), fields["desktop_entry"],
                              drawn_text(string_of(entry.get(), "message"))});
    }
    return shown;
}

}  // namespace shell_test
