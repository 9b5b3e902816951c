#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "base/try.h"
#include "base/unique_fd.h"
#include "domain/product.h"
#include "platform/folders.h"

namespace platform {
namespace {

using Kind = SingleInstanceError::Kind;
using SteadyTime = std::chrono::steady_clock::time_point;

// Taken by a starting server from its liveness check until it listens, and
// by a stopping server while it removes its socket. Without it two first
// launches could both find a stale socket, and the second one would remove
// the socket that the first had just bound.
constexpr const char* kStartLockName = "instance.sock.lock";
constexpr char kAcknowledgement = 0x06;
constexpr std::chrono::seconds kClientTimeout{5};
constexpr int kBacklog = 16;

std::string system_text(int error) { return std::system_category().message(error); }

std::unexpected<SingleInstanceError> failure(Kind kind, std::string detail) {
    return std::unexpected(SingleInstanceError{kind, std::move(detail)});
}

std::unexpected<SingleInstanceError> system_failure(const std::string& what, int error) {
    return failure(Kind::System, what + ": " + system_text(error));
}

std::expected<sockaddr_un, SingleInstanceError> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof(address.sun_path)) {
        return failure(Kind::System, "the socket path is too long: " + name);
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return address;
}

base::UniqueFd new_socket(int extra_flags) {
    return base::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | extra_flags, 0));
}

// 0 or the connect error.
int connect_to(int fd, const sockaddr_un& address) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

void set_timeouts(int fd, std::chrono::seconds timeout) {
    const timeval value{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

// 0 or the send error. MSG_NOSIGNAL: a peer that went away must give EPIPE,
// not end this process with SIGPIPE.
int send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return 0;
}

std::expected<base::UniqueFd, SingleInstanceError> take_start_lock(
    const std::filesystem::path& folder) {
    const auto path = folder / kStartLockName;
    base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return system_failure("cannot open " + path.native(), errno);
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return system_failure("cannot lock " + path.native(), errno);
    }
    return fd;
}

enum class Liveness { Live, Stale, Unknown };

// Whether an agent listens at `address`. The connect does not block, so that
// an agent whose backlog is full counts as live instead of holding us up.
std::pair<Liveness, int> check_listener(const sockaddr_un& address) {
    base::UniqueFd fd = new_socket(SOCK_NONBLOCK);
    if (!fd) return {Liveness::Unknown, errno};
    const int error = connect_to(fd.get(), address);
    if (error == 0 || error == EAGAIN || error == EINPROGRESS) return {Liveness::Live, 0};
    if (error == ECONNREFUSED || error == ENOENT) return {Liveness::Stale, 0};
    return {Liveness::Unknown, error};
}

int bind_to(int fd, const sockaddr_un& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

}  // namespace

std::filesystem::path instance_socket_folder(const std::filesystem::path& runtime_dir) {
    return runtime_dir / domain::kAppId;
}

std::string SingleInstanceError::user_text() const {
    switch (kind) {
        case Kind::FolderRefused:
            return "the single-instance folder is unusable: " + detail;
        case Kind::AnotherAgentRuns:
            return "another agent is running: " + detail;
        case Kind::Refused:
            return "the running agent refused the arguments: " + detail;
        case Kind::TooLarge:
            return "the arguments cannot be handed over: " + detail;
        case Kind::System:
            return "the single-instance socket failed: " + detail;
    }
    return detail;
}

std::expected<HandOverResult, SingleInstanceError> hand_over(
    const std::filesystem::path& runtime_dir, std::span<const std::string> args,
    std::string_view cwd) {
    // The folder is checked on this side too: a folder that another user
    // controls could hold their socket, and our arguments may carry an
    // invitation link.
    const auto folder = instance_socket_folder(runtime_dir);
    if (auto checked = ensure_private_folder(folder); !checked) {
        return failure(Kind::FolderRefused, checked.error().user_text());
    }
    HandOverMessage message;
    message.args.reserve(args.size());
    for (const auto& arg : args) message.args.push_back(to_valid_utf8(arg));
    message.cwd = to_valid_utf8(cwd);
    const auto frame = encode_hand_over(message);
    if (!frame) {
        return failure(Kind::TooLarge,
                       "they take more than " + std::to_string(kMaxHandOverFrame) + " bytes");
    }
    const sockaddr_un address = TRY(socket_address(folder / kInstanceSocketName));

    base::UniqueFd fd = new_socket(0);
    if (!fd) return system_failure("cannot create a socket", errno);
    set_timeouts(fd.get(), kClientTimeout);
    if (const int error = connect_to(fd.get(), address); error != 0) {
        if (error == ECONNREFUSED || error == ENOENT) return HandOverResult::NoAgentRunning;
        if (error == EAGAIN) return failure(Kind::System, "the running agent takes no connections");
        return system_failure("cannot reach the running agent", error);
    }
    const auto uid = peer_uid(fd.get());
    if (!uid) return system_failure("cannot check the running agent", errno);
    if (*uid != ::geteuid()) {
        return failure(Kind::Refused, "the socket belongs to uid " + std::to_string(*uid));
    }
    if (const int error = send_all(fd.get(), *frame); error != 0) {
        if (error == EPIPE || error == ECONNRESET) {
            return failure(Kind::Refused, "it closed the connection");
        }
        if (error == EAGAIN) return failure(Kind::System, "the running agent stopped reading");
        return system_failure("cannot send to the running agent", error);
    }
    char answer = 0;
    for (;;) {
        const ssize_t got = ::recv(fd.get(), &answer, 1, 0);
        if (got == 1) break;
        if (got == 0) return failure(Kind::Refused, "it closed the connection without an answer");
        if (errno == EINTR) continue;
        if (errno == ECONNRESET) return failure(Kind::Refused, "it closed the connection");
        if (errno == EAGAIN)
            return failure(Kind::System, "the running agent did not answer in time");
        return system_failure("cannot read the running agent's answer", errno);
    }
    if (answer != kAcknowledgement) return failure(Kind::Refused, "it answered an unknown byte");
    return HandOverResult::HandedOver;
}

struct SingleInstanceServer::Running {
    std::filesystem::path folder;
    std::filesystem::path socket_path;
    base::UniqueFd listener;
    // Closing stop_write wakes the thread wherever it waits.
    base::UniqueFd stop_read;
    base::UniqueFd stop_write;
    // The socket file this server bound, to be removed only while it is
    // still that file.
    bool owns_socket = false;
    dev_t device = 0;
    ino_t inode = 0;
    Callbacks callbacks;
    std::chrono::milliseconds peer_timeout{};
    std::thread thread;

    Running() = default;
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    ~Running() {
        stop_write.reset();
        if (thread.joinable()) thread.join();
        if (!owns_socket) return;
        // Under the start lock, so that a server starting at this moment
        // cannot bind its socket between our check and our removal.
        const auto lock = take_start_lock(folder);
        remove_socket();
        listener.reset();
    }

    void remove_socket() const {
        struct stat info{};
        if (::lstat(socket_path.c_str(), &info) == 0 && info.st_dev == device &&
            info.st_ino == inode) {
            ::unlink(socket_path.c_str());
        }
    }

    void reject(const std::string& reason) const {
        if (callbacks.reject) callbacks.reject(reason);
    }

    void serve() const;
    void serve_peer(base::UniqueFd peer) const;

    struct ReadResult {
        enum class Outcome { Complete, Closed, TimedOut, Stopped, Failed };
        Outcome outcome;
        std::size_t bytes = 0;
        int error = 0;
    };
    ReadResult read_exactly(int fd, char* out, std::size_t size, SteadyTime deadline) const;
    // Reads `size` bytes; on failure reports the reason (unless the server
    // stops or `silent_if_empty` applies) and answers false.
    bool read_or_reject(int fd, std::string& out, SteadyTime deadline, bool silent_if_empty) const;
};

void SingleInstanceServer::Running::serve() const {
    for (;;) {
        pollfd fds[2] = {{listener.get(), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            reject("the server stopped: " + system_text(errno));
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            reject("the server stopped: its socket failed");
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        base::UniqueFd peer(
            ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer) {
            const int error = errno;
            if (error == EINTR || error == EAGAIN || error == ECONNABORTED) continue;
            reject("cannot accept a connection: " + system_text(error));
            // Out of descriptors, for instance: the listener stays readable,
            // so wait a second (or for the stop) rather than spin.
            pollfd stop{stop_read.get(), POLLIN, 0};
            if (::poll(&stop, 1, 1000) > 0) return;
            continue;
        }
        serve_peer(std::move(peer));
    }
}

void SingleInstanceServer::Running::serve_peer(base::UniqueFd peer) const {
    const auto uid = peer_uid(peer.get());
    if (!uid) {
        reject("cannot read the peer's credentials: " + system_text(errno));
        return;
    }
    if (*uid != ::geteuid()) {
        reject("peer uid " + std::to_string(*uid) + " is not ours");
        return;
    }
    const SteadyTime deadline = std::chrono::steady_clock::now() + peer_timeout;
    // A connection that ends before sending anything is a starting server
    // checking whether we listen; it is not worth a log line.
    std::string length_field(kHandOverLengthSize, '\0');
    if (!read_or_reject(peer.get(), length_field, deadline, true)) return;
    const std::uint32_t body_length = announced_body_length(length_field);
    if (body_length > kMaxHandOverFrame - kHandOverLengthSize) {
        reject("the message of " + std::to_string(body_length + kHandOverLengthSize) +
               " bytes is larger than " + std::to_string(kMaxHandOverFrame));
        return;
    }
    std::string body(body_length, '\0');
    if (!read_or_reject(peer.get(), body, deadline, false)) return;
    auto message = decode_hand_over_body(body);
    if (!message) {
        reject("malformed message: " + message.error().user_text());
        return;
    }
    // Delivered before the acknowledgement, so that the second launch ends
    // only once the agent has its arguments.
    if (callbacks.deliver) callbacks.deliver(std::move(*message));
    const char acknowledgement = kAcknowledgement;
    // A peer that left without waiting for the answer changes nothing.
    (void)::send(peer.get(), &acknowledgement, 1, MSG_NOSIGNAL);
}

bool SingleInstanceServer::Running::read_or_reject(int fd, std::string& out, SteadyTime deadline,
                                                   bool silent_if_empty) const {
    const auto got = read_exactly(fd, out.data(), out.size(), deadline);
    using Outcome = ReadResult::Outcome;
    switch (got.outcome) {
        case Outcome::Complete:
            return true;
        case Outcome::Stopped:
            return false;
        case Outcome::Closed:
            if (!(silent_if_empty && got.bytes == 0)) {
                reject("the peer closed the connection before its message was complete");
            }
            return false;
        case Outcome::TimedOut:
            reject("the peer did not send its message in time");
            return false;
        case Outcome::Failed:
            reject("cannot read from the peer: " + system_text(got.error));
            return false;
    }
    return false;
}

SingleInstanceServer::Running::ReadResult SingleInstanceServer::Running::read_exactly(
    int fd, char* out, std::size_t size, SteadyTime deadline) const {
    using Outcome = ReadResult::Outcome;
    std::size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {Outcome::TimedOut, done};
        const int wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return {Outcome::Failed, done, errno};
        }
        if (fds[1].revents != 0) return {Outcome::Stopped, done};
        if (ready == 0) continue;
        const ssize_t got = ::recv(fd, out + done, size - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return {Outcome::Closed, done};
        } else if (errno != EINTR && errno != EAGAIN) {
            return {Outcome::Failed, done, errno};
        }
    }
    return {Outcome::Complete, done};
}

SingleInstanceServer::SingleInstanceServer(std::unique_ptr<Running> running)
    : running_(std::move(running)) {}
SingleInstanceServer::SingleInstanceServer(SingleInstanceServer&&) noexcept = default;
SingleInstanceServer& SingleInstanceServer::operator=(SingleInstanceServer&&) noexcept = default;
SingleInstanceServer::~SingleInstanceServer() = default;

const std::filesystem::path& SingleInstanceServer::socket_path() const {
    return running_->socket_path;
}

std::expected<SingleInstanceServer, SingleInstanceError> SingleInstanceServer::start(
    const std::filesystem::path& runtime_dir, Callbacks callbacks,
    std::chrono::milliseconds peer_timeout) {
    auto running = std::make_unique<Running>();
    running->folder = instance_socket_folder(runtime_dir);
    if (auto checked = ensure_private_folder(running->folder); !checked) {
        return failure(Kind::FolderRefused, checked.error().user_text());
    }
    running->socket_path = running->folder / kInstanceSocketName;
    const std::string& path = running->socket_path.native();
    const sockaddr_un address = TRY(socket_address(running->socket_path));
    const base::UniqueFd start_lock = TRY(take_start_lock(running->folder));

    running->listener = new_socket(SOCK_NONBLOCK);
    if (!running->listener) return system_failure("cannot create a socket", errno);
    int error = bind_to(running->listener.get(), address);
    if (error == EADDRINUSE) {
        // bind() claims the path atomically; a path in use is either a live
        // agent or the leftover of one that ended without clean-up.
        const auto [liveness, check_error] = check_listener(address);
        if (liveness == Liveness::Live) {
            return failure(Kind::AnotherAgentRuns, "an agent listens on " + path);
        }
        if (liveness == Liveness::Unknown)
            return system_failure("cannot check " + path, check_error);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return system_failure("cannot remove the stale " + path, errno);
        }
        error = bind_to(running->listener.get(), address);
    }
    if (error != 0) return system_failure("cannot bind " + path, error);

    // From here on a failure removes the socket again (the start lock is
    // still ours, so no successor can have bound it).
    const auto abandon = [&](const std::string& what, int cause) {
        ::unlink(path.c_str());
        running->owns_socket = false;
        return system_failure(what, cause);
    };
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return abandon("cannot inspect " + path, errno);
    running->device = info.st_dev;
    running->inode = info.st_ino;
    if (::chmod(path.c_str(), 0600) != 0) return abandon("cannot restrict " + path, errno);
    if (::listen(running->listener.get(), kBacklog) != 0) {
        return abandon("cannot listen on " + path, errno);
    }
    int stop_pipe[2];
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) return abandon("cannot create a pipe", errno);
    running->stop_read.reset(stop_pipe[0]);
    running->stop_write.reset(stop_pipe[1]);
    running->callbacks = std::move(callbacks);
    running->peer_timeout = peer_timeout;
    try {
        running->thread = std::thread([server = running.get()] { server->serve(); });
    } catch (const std::system_error& e) {
        return abandon("cannot start the server thread", e.code().value());
    }
    running->owns_socket = true;
    return SingleInstanceServer(std::move(running));
}

std::expected<std::variant<SingleInstanceServer, HandedOver, Unserved>, SingleInstanceError>
claim_single_instance(const std::filesystem::path& runtime_dir, std::span<const std::string> args,
                      std::string_view cwd, const SingleInstanceServer::Callbacks& callbacks) {
    // A lost race to listen means another first launch has just become the
    // agent; the next hand-over reaches it. A few rounds cover an agent that
    // also stops meanwhile.
    constexpr int kRounds = 3;
    std::optional<SingleInstanceError> last;
    for (int round = 0; round < kRounds; ++round) {
        if (TRY(hand_over(runtime_dir, args, cwd)) == HandOverResult::HandedOver)
            return HandedOver{};
        auto server = SingleInstanceServer::start(runtime_dir, callbacks);
        if (server) return std::move(*server);
        if (server.error().kind != Kind::AnotherAgentRuns) return Unserved{server.error()};
        last = server.error();
    }
    return std::unexpected(*last);
}

}  // namespace platform
