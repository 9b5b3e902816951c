#pragma once
// One agent per user: a later launch hands its arguments to the running agent
// over a Unix stream socket, <runtime dir>/app.quenmarlo.agent/instance.sock,
// and ends.
//
// The socket's folder is private (mode 0700, ours, not a symbolic link), and
// both ends check the other's uid with SO_PEERCRED, so that no other user can
// send us arguments or receive ours. Messages are framed and capped as
// hand_over_message.h describes; the agent answers a delivered message with
// one acknowledgement byte.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/hand_over_message.h"

namespace platform {

inline constexpr const char* kInstanceSocketName = "instance.sock";

// The folder that holds the socket: <runtime_dir>/app.quenmarlo.agent.
[[nodiscard]] std::filesystem::path instance_socket_folder(
    const std::filesystem::path& runtime_dir);

struct SingleInstanceError {
    enum class Kind {
        FolderRefused,     // the socket folder cannot be created or is not safely ours
        AnotherAgentRuns,  // start(): an agent already listens on the socket
        Refused,           // hand_over(): the agent closed without acknowledging, or is
                           // not ours
        TooLarge,          // hand_over(): the arguments do not fit in one message
        System,            // a socket call failed or timed out
    };
    Kind kind;
    std::string detail;

    // "the single-instance folder is unusable: /run/user/1000/app.quenmarlo.agent
    // is a symbolic link", for logs and the standard error stream.
    [[nodiscard]] std::string user_text() const;
};

enum class HandOverResult {
    HandedOver,      // the running agent acknowledged the arguments
    NoAgentRunning,  // nobody listens: the caller is the first instance
};

// The second launch's side: sends `args` (the program path first) and `cwd`
// to the running agent and waits for its acknowledgement, at most about five
// seconds for each step. Bytes that are not UTF-8 are replaced by U+FFFD.
// A socket file that nobody listens on counts as no agent; it is replaced when
// this process starts its own server.
[[nodiscard]] std::expected<HandOverResult, SingleInstanceError> hand_over(
    const std::filesystem::path& runtime_dir, std::span<const std::string> args,
    std::string_view cwd);

// The running agent's side. Listens on the socket and serves one connection
// at a time on a thread of its own; the destructor stops that thread, waits
// for it, and removes the socket file.
class SingleInstanceServer {
  public:
    struct Callbacks {
        // A message that passed every check, called on the server's thread
        // before the acknowledgement is sent. It must not block or throw:
        // post the work to the main thread.
        std::function<void(HandOverMessage)> deliver;
        // A peer that was turned away, with a short reason for the log
        // ("peer uid 65534 is not ours", "malformed message: ..."), or a
        // failure of the server itself ("cannot accept a connection: ...").
        // Called on the server's thread; must not throw.
        std::function<void(std::string_view)> reject;
    };

    // How long a peer may take to send its message.
    static constexpr std::chrono::milliseconds kDefaultPeerTimeout{5000};

    // Creates the socket folder when needed and listens. A socket file that
    // nobody listens on is replaced; a live listener gives AnotherAgentRuns.
    // Concurrent starts are serialised through a lock file beside the socket,
    // so two first launches cannot both become the server.
    [[nodiscard]] static std::expected<SingleInstanceServer, SingleInstanceError> start(
        const std::filesystem::path& runtime_dir, Callbacks callbacks,
        std::chrono::milliseconds peer_timeout = kDefaultPeerTimeout);

    SingleInstanceServer(SingleInstanceServer&&) noexcept;
    SingleInstanceServer& operator=(SingleInstanceServer&&) noexcept;
    ~SingleInstanceServer();

    [[nodiscard]] const std::filesystem::path& socket_path() const;

  private:
    struct Running;
    explicit SingleInstanceServer(std::unique_ptr<Running> running);
    std::unique_ptr<Running> running_;
};

// A later launch whose arguments the running agent acknowledged.
struct HandedOver {};

// A first launch (no agent runs) that could not listen for later ones.
struct Unserved {
    SingleInstanceError error;
};

// The whole decision at start-up: hand the arguments over, or, when no agent
// runs, become the server. When another first launch wins the race to
// listen, the arguments are handed to it instead. Fails only where an agent
// may be running but did not take the arguments (or could not be asked):
// such a launch must not go on as a first one.
[[nodiscard]] std::expected<std::variant<SingleInstanceServer, HandedOver, Unserved>,
                            SingleInstanceError>
claim_single_instance(const std::filesystem::path& runtime_dir, std::span<const std::string> args,
                      std::string_view cwd, const SingleInstanceServer::Callbacks& callbacks);

}  // namespace platform
