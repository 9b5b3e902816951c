// A desk sign-in and sign-out leave no copy of the owner's password in this
// process: the message travels as the page sends it (JSON text read by the
// bridge), the commands run as the dispatcher runs them, and then the
// process's whole memory is read through /proc/self/mem. The fake server
// runs as a process of its own, so that what it receives is not counted.
// Run by CTest inside a private D-Bus session with an unlocked GNOME Keyring
// (see tests/support/with_keyring.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/desk/desk_account_commands.h"
#include "base/secret_buffer.h"
#include "desk/account.h"
#include "shell/gtk/bridge_protocol.h"
#include "support/server_app_fixture.h"

extern char** environ;

namespace {

using nlohmann::json;

// The fake server program, scripted over its control port.
class ServerProcess {
  public:
    ServerProcess() {
        int to_child[2];
        int from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        char program[] = HALYX_FAKE_SERVER_BINARY;
        char* argv[] = {program, nullptr};
        const bool started = posix_spawn(&pid_, program, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        if (!started) {
            pid_ = -1;
            close(from_child[0]);
            return;
        }
        // One JSON line: origin, control, ca_pem.
        std::string line;
        char c = 0;
        while (read(from_child[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(from_child[0]);
        const auto hello = json::parse(line, nullptr, false);
        if (!hello.is_object()) return;
        origin = hello.value("origin", "");
        control = hello.value("control", "");
        ca_pem = hello.value("ca_pem", "");
    }
    ~ServerProcess() {
        if (input_ >= 0) close(input_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool answer(const std::string& method, const std::string& path, int status,
                const std::string& body) {
        httplib::Client client(control);
        const json call{{"method", method}, {"path", path}, {"status", status}, {"body", body}};
        const auto result = client.Post("/answer", call.dump(), "application/json");
        return result && result->status == 204;
    }

    std::string origin;
    std::string control;
    std::string ca_pem;

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// The password is kept masked, and unmasked only byte by byte into the
// buffers that are meant to hold it, so that the test's own copy is never a
// match.
constexpr unsigned char kMask = 0x5A;

std::string masked_password() {
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    std::string plain = "owner password ";
    for (const unsigned char b : random) {
        plain.push_back("0123456789abcdef"[b >> 4]);
        plain.push_back("0123456789abcdef"[b & 15]);
    }
    std::string masked;
    for (const char c : plain) masked.push_back(static_cast<char>(c ^ kMask));
    sodium_memzero(plain.data(), plain.size());
    return masked;
}

void append_unmasked(base::SecretBuffer& out, const std::string& masked) {
    for (const char c : masked) {
        const char plain = static_cast<char>(c ^ kMask);
        out.append(std::string_view(&plain, 1));
    }
}

// How many times the end of the unmasked password occurs in this process's
// readable memory, read a chunk at a time into one buffer that is itself
// left out. Only the end is looked for: the allocator writes its own links
// over the first 16 bytes of a freed block, and a copy that was freed
// unwiped must still be found.
// Regions too large to be the heap (a sanitizer's shadow) are left out too;
// what cannot be read (guard pages, [vvar]) is skipped.
std::size_t copies_in_memory(const std::string& whole) {
    const std::string masked = whole.substr(whole.size() - 24);
    constexpr std::size_t kChunk = 1u << 20;
    // A mapping of its own, so that leaving it out leaves nothing else out.
    const std::size_t capacity = kChunk + masked.size();
    void* mapped =
        mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return 0;
    auto* buffer = static_cast<unsigned char*>(mapped);
    const auto own_start = reinterpret_cast<std::uint64_t>(buffer);
    const auto own_end = own_start + capacity;

    struct Region {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Region> regions;
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range;
            std::string perms;
            fields >> range >> perms;
            if (perms.empty() || perms[0] != 'r' || line.find("[vvar") != std::string::npos)
                continue;
            const auto dash = range.find('-');
            const Region region{std::stoull(range.substr(0, dash), nullptr, 16),
                                std::stoull(range.substr(dash + 1), nullptr, 16)};
            if (region.end - region.start <= (1ULL << 30)) regions.push_back(region);
        }
    }
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) return 0;
    std::size_t found = 0;
    for (const auto& region : regions) {
        // Chunks overlap by the needle's length less one, so that a copy
        // across a chunk's end is seen once, in the chunk it starts in.
        std::uint64_t at = region.start;
        while (at < region.end) {
            if (at >= own_start && at < own_end) {
                at = own_end;
                continue;
            }
            std::uint64_t end = std::min<std::uint64_t>(region.end, at + capacity);
            if (at < own_start && end > own_start) end = own_start;
            const std::uint64_t next = std::min<std::uint64_t>(end, at + kChunk);
            const ssize_t got = pread(mem, buffer, end - at, static_cast<off_t>(at));
            if (got > 0) {
                const auto size = static_cast<std::size_t>(got);
                const auto starts = static_cast<std::size_t>(next - at);
                for (std::size_t i = 0; i < starts && i + masked.size() <= size; ++i) {
                    bool same = true;
                    for (std::size_t k = 0; k < masked.size() && same; ++k)
                        same = buffer[i + k] == static_cast<unsigned char>(masked[k] ^ kMask);
                    if (same) ++found;
                }
            }
            at = next;
        }
    }
    munmap(mapped, capacity);
    close(mem);
    return found;
}

class DeskSecretCopies : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside with_keyring.sh";
        ASSERT_FALSE(remote.origin.empty()) << "the fake server program did not start";
        manage_state();
        if (HasFatalFailure()) return;
        state().desk.desk_client.ca_pem = remote.ca_pem;
        shell::WindowDescription popover;
        popover.label = "main";
        popover.visible = true;
        ASSERT_TRUE(shell_.create_window(popover));
    }

    ServerProcess remote;
};

TEST_F(DeskSecretCopies, ASignInAndOutLeaveNoCopyOfThePasswordInTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the byte-by-byte scan of every mapping takes
    // minutes (its allocator maps far more than the program uses), and its
    // quarantine changes which freed blocks are left behind; the plain and
    // release builds run the scan.
    GTEST_SKIP() << "the memory scan runs in the builds without AddressSanitizer";
#endif
    const std::string token = std::string(desk::desk_token_prefix()) + "issued-token";
    ASSERT_TRUE(remote.answer("POST", "/v1/desktop/sessions", 201,
                              json{{"token", token},
                                   {"member_id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                                   {"display_name", "Olga"},
                                   {"role", "owner"}}
                                  .dump()));
    ASSERT_TRUE(remote.answer("DELETE", "/v1/desktop/sessions/current", 204, ""));
    const std::string masked = masked_password();
    std::pair<bool, shell::Json> signed_in{false, nullptr};
    std::pair<bool, shell::Json> signed_out{false, nullptr};
    {
        shell::CommandCall call;
        {
            // The message as the page's bridge posts it.
            base::SecretBuffer text(std::size_t{4096});
            text.append(R"({"id":1,"cmd":"desk_sign_in","args":{"server":")" + remote.origin +
                        R"(","email":"olga@team.example","password":")");
            append_unmasked(text, masked);
            text.append(std::string_view(R"("}})"));
            // The scan sees the heap: the one copy meant to be there is found.
            ASSERT_EQ(copies_in_memory(masked), 1U);
            auto message = shell::gtk::bridge::parse_command_message(text.text());
            ASSERT_TRUE(message) << message.error().user_text();
            call.name = message->cmd;
            call.args = std::move(message->args);
        }
        // The text is wiped, and the parse left nothing behind: only the
        // argument the command reads holds the password now.
        ASSERT_EQ(copies_in_memory(masked), 1U);
        call.responder = shell::Responder(
            [&](bool ok, shell::Json value) { signed_in = {ok, std::move(value)}; });
        app::desk_sign_in(app, call);
    }
    ASSERT_TRUE(signed_in.first) << signed_in.second.dump();
    {
        shell::CommandCall call;
        call.name = "desk_sign_out";
        call.responder = shell::Responder(
            [&](bool ok, shell::Json value) { signed_out = {ok, std::move(value)}; });
        app::desk_sign_out(app, call);
    }
    ASSERT_TRUE(signed_out.first) << signed_out.second.dump();
    EXPECT_EQ(copies_in_memory(masked), 0U);
}

}  // namespace
