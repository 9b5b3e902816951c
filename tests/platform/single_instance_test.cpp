#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/unique_fd.h"
#include "platform/folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using base::UniqueFd;
using platform::HandOverMessage;
using platform::HandOverResult;
using platform::SingleInstanceServer;
using Kind = platform::SingleInstanceError::Kind;

// What the server's callbacks saw. They run on the server's thread; the
// delivery happens before the acknowledgement and a rejection before the
// connection closes, so a client that has its answer finds them here.
class Recorder {
  public:
    SingleInstanceServer::Callbacks callbacks() {
        return {
            [this](HandOverMessage message) {
                std::lock_guard lock(mutex_);
                delivered_.push_back(std::move(message));
            },
            [this](std::string_view reason) {
                std::lock_guard lock(mutex_);
                rejected_.emplace_back(reason);
            },
        };
    }
    std::vector<HandOverMessage> delivered() const {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    std::vector<std::string> rejected() const {
        std::lock_guard lock(mutex_);
        return rejected_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<HandOverMessage> delivered_;
    std::vector<std::string> rejected_;
};

sockaddr_un address_of(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

base::UniqueFd connect_raw(const fs::path& path) {
    base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = address_of(path);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    return fd;
}

// Sends `bytes` as far as the server takes them (and, with `finish`, ends
// the sending direction), then reads until the server closes; its answer.
std::string exchange(int fd, std::string_view bytes, bool finish = false) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (finish) ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[64];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
    return answer;
}

// A socket file that nobody listens on, as an agent that crashed leaves it.
void leave_stale_socket(const fs::path& path) {
    base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = address_of(path);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool contains(const std::vector<std::string>& texts, std::string_view part) {
    for (const auto& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

class SingleInstance : public ::testing::Test {
  protected:
    [[nodiscard]] fs::path folder() const {
        return platform::instance_socket_folder(runtime_.path());
    }
    [[nodiscard]] fs::path socket() const { return folder() / "instance.sock"; }

    SingleInstanceServer start(
        std::chrono::milliseconds peer_timeout = SingleInstanceServer::kDefaultPeerTimeout) {
        auto server =
            SingleInstanceServer::start(runtime_.path(), recorder_.callbacks(), peer_timeout);
        if (!server) throw std::runtime_error(server.error().user_text());
        return std::move(*server);
    }

    std::expected<HandOverResult, platform::SingleInstanceError> hand_over(
        const std::vector<std::string>& args, std::string_view cwd = "/") {
        return platform::hand_over(runtime_.path(), args, cwd);
    }

    support::TempDir runtime_;
    Recorder recorder_;
};

TEST_F(SingleInstance, HandOverDeliversArgumentsAndFolderExactly) {
    const auto server = start();
    EXPECT_EQ(server.socket_path(), socket());
    const HandOverMessage cases[] = {
        {{"/usr/bin/halyx"}, "/home/u"},
        {{"/usr/bin/halyx", "", " ", "two  words", ""}, "/"},
        {{"/usr/bin/halyx", "quenmarlo://join?code=x%20y", "--quit"}, "/home/ü ser/Résumé 日本"},
        {{}, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto got = hand_over(cases[i].args, cases[i].cwd);
        ASSERT_TRUE(got) << got.error().user_text();
        EXPECT_EQ(*got, HandOverResult::HandedOver);
        const auto delivered = recorder_.delivered();
        ASSERT_EQ(delivered.size(), i + 1);
        EXPECT_EQ(delivered.back(), cases[i]);
    }
    EXPECT_TRUE(recorder_.rejected().empty());
}

TEST_F(SingleInstance, BytesThatAreNotUtf8ArriveReplaced) {
    const auto server = start();
    ASSERT_TRUE(hand_over({"prog",
                           "a\xFF"
                           "b"},
                          "/dir\xC3"));
    const auto delivered = recorder_.delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], (HandOverMessage{{"prog",
                                              "a\xEF\xBF\xBD"
                                              "b"},
                                             "/dir\xEF\xBF\xBD"}));
}

TEST_F(SingleInstance, NobodyListeningMeansNoAgentRuns) {
    const auto got = hand_over({"prog"});
    ASSERT_TRUE(got) << got.error().user_text();
    EXPECT_EQ(*got, HandOverResult::NoAgentRunning);
    // The folder was made ready for the server this launch becomes.
    EXPECT_EQ(mode_of(folder()), 0700u);
}

TEST_F(SingleInstance, AStaleSocketCountsAsNoAgentAndIsReplaced) {
    ASSERT_TRUE(platform::ensure_private_folder(folder()));
    leave_stale_socket(socket());
    const auto before = hand_over({"prog"});
    ASSERT_TRUE(before) << before.error().user_text();
    EXPECT_EQ(*before, HandOverResult::NoAgentRunning);

    const auto server = start();
    const auto after = hand_over({"prog", "again"});
    ASSERT_TRUE(after) << after.error().user_text();
    EXPECT_EQ(*after, HandOverResult::HandedOver);
    EXPECT_EQ(recorder_.delivered().size(), 1u);
}

TEST_F(SingleInstance, ASecondServerGivesWayToALiveOne) {
    const auto first = start();
    Recorder other;
    const auto second = SingleInstanceServer::start(runtime_.path(), other.callbacks());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, Kind::AnotherAgentRuns) << second.error().user_text();
    // The first server still has its socket, and its check by the second
    // one was not logged as a rejected peer.
    ASSERT_TRUE(hand_over({"prog"}));
    EXPECT_EQ(recorder_.delivered().size(), 1u);
    EXPECT_TRUE(recorder_.rejected().empty());
}

TEST_F(SingleInstance, AStoppedServerRemovesItsSocket) {
    {
        const auto server = start();
        EXPECT_TRUE(fs::exists(socket()));
        EXPECT_EQ(mode_of(socket()) & 0077, 0u);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
    const auto got = hand_over({"prog"});
    ASSERT_TRUE(got) << got.error().user_text();
    EXPECT_EQ(*got, HandOverResult::NoAgentRunning);
}

TEST_F(SingleInstance, AMovedServerKeepsServingAndStopsOnce) {
    std::optional<SingleInstanceServer> moved;
    {
        auto server = start();
        moved.emplace(std::move(server));
    }
    ASSERT_TRUE(hand_over({"prog"}));
    EXPECT_EQ(recorder_.delivered().size(), 1u);
    moved.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
}

TEST_F(SingleInstance, TooLargeArgumentsAreNotSent) {
    const auto server = start();
    const auto got = hand_over({"prog", std::string(platform::kMaxHandOverFrame, 'x')});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::TooLarge);
    EXPECT_TRUE(recorder_.delivered().empty());
}

TEST_F(SingleInstance, OversizedAndMalformedMessagesAreRejectedAndNotDelivered) {
    const auto server = start();
    const auto valid = *platform::encode_hand_over({{"prog", "arg"}, "/"});
    const std::uint32_t over = platform::kMaxHandOverFrame - 4 + 1;
    std::string oversized = {static_cast<char>(over >> 24), static_cast<char>(over >> 16),
                             static_cast<char>(over >> 8), static_cast<char>(over)};
    oversized += std::string(over, 'x');
    std::string wrong_count = valid;
    wrong_count[7] = 9;
    std::string bad_utf8 = valid;
    bad_utf8[4 + 4 + 4] = '\xFF';  // the first byte of "prog"
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"over the cap", oversized, "larger than 65536"},
        {"counts that do not add up", wrong_count, "malformed message"},
        {"text that is not UTF-8", bad_utf8, "malformed message"},
        {"closed half-way", valid.substr(0, valid.size() - 2),
         "closed the connection before its message was complete"},
        {"closed inside the length", valid.substr(0, 2),
         "closed the connection before its message was complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = recorder_.rejected().size();
        const auto fd = connect_raw(socket());
        EXPECT_EQ(exchange(fd.get(), c.bytes, true), "");
        const auto rejected = recorder_.rejected();
        ASSERT_EQ(rejected.size(), before + 1);
        EXPECT_NE(rejected.back().find(c.reason), std::string::npos) << rejected.back();
    }
    EXPECT_TRUE(recorder_.delivered().empty());
    // The server goes on serving after turning peers away.
    ASSERT_TRUE(hand_over({"prog"}));
    EXPECT_EQ(recorder_.delivered().size(), 1u);
}

TEST_F(SingleInstance, APeerThatSendsNothingInTimeIsRejected) {
    const auto server = start(std::chrono::milliseconds(50));
    const auto fd = connect_raw(socket());
    EXPECT_EQ(exchange(fd.get(), std::string("\0\0", 2)), "");
    EXPECT_TRUE(contains(recorder_.rejected(), "did not send its message in time"));
}

TEST_F(SingleInstance, StoppingDoesNotWaitForASilentPeer) {
    std::optional<SingleInstanceServer> server(start(std::chrono::hours(1)));
    const auto fd = connect_raw(socket());
    ASSERT_EQ(::send(fd.get(), "\0\0", 2, MSG_NOSIGNAL), 2);
    // Once the server has read those bytes it is waiting inside the peer's
    // message, which is where a stop must still reach it.
    int unread = 1;
    while (unread > 0) {
        ASSERT_EQ(::ioctl(fd.get(), SIOCOUTQ, &unread), 0);
        std::this_thread::yield();
    }
    server.reset();
    EXPECT_EQ(exchange(fd.get(), ""), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
    EXPECT_TRUE(recorder_.delivered().empty());
}

TEST_F(SingleInstance, APeerOfAnotherUserIsRejected) {
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another uid needs root";
    const auto server = start();
    const auto frame = *platform::encode_hand_over({{"prog", "--quit"}, "/"});
    const auto address = address_of(socket());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SO_PEERCRED reports the effective uid; keeping file-system uid 0
        // lets the child reach the socket inside our private folder.
        if (::seteuid(65534) != 0) ::_exit(10);
        ::setfsuid(0);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(11);
        }
        (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char answer;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: seteuid, 11: connect, 12: acknowledged";
    EXPECT_TRUE(contains(recorder_.rejected(), "peer uid 65534 is not ours"));
    EXPECT_TRUE(recorder_.delivered().empty());
}

TEST_F(SingleInstance, AnExistingFolderIsMadePrivate) {
    fs::create_directories(folder());
    ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
    const auto server = start();
    EXPECT_EQ(mode_of(folder()), 0700u);
}

TEST_F(SingleInstance, AFolderThatIsNotSafelyOursIsRefusedOnBothSides) {
    fs::create_directory(runtime_ / "elsewhere");
    fs::create_directory_symlink(runtime_ / "elsewhere", folder());
    const auto server = SingleInstanceServer::start(runtime_.path(), recorder_.callbacks());
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().kind, Kind::FolderRefused);
    EXPECT_NE(server.error().user_text().find("is a symbolic link"), std::string::npos)
        << server.error().user_text();
    const auto handed = hand_over({"prog"});
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error().kind, Kind::FolderRefused);
    EXPECT_TRUE(fs::is_empty(runtime_ / "elsewhere"));
}

TEST_F(SingleInstance, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directories(folder());
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    const auto server = SingleInstanceServer::start(runtime_.path(), recorder_.callbacks());
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().kind, Kind::FolderRefused);
    EXPECT_NE(server.error().user_text().find("belongs to uid 65534"), std::string::npos)
        << server.error().user_text();
}

TEST_F(SingleInstance, ClaimMakesTheFirstLaunchTheServerAndHandsTheSecondOver) {
    auto first = platform::claim_single_instance(runtime_.path(), std::vector<std::string>{"prog"},
                                                 "/", recorder_.callbacks());
    ASSERT_TRUE(first) << first.error().user_text();
    ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(*first));

    Recorder unused;
    const auto second = platform::claim_single_instance(
        runtime_.path(), std::vector<std::string>{"prog", "--quit"}, "/tmp", unused.callbacks());
    ASSERT_TRUE(second) << second.error().user_text();
    EXPECT_TRUE(std::holds_alternative<platform::HandedOver>(*second));
    EXPECT_EQ(recorder_.delivered(), (std::vector<HandOverMessage>{{{"prog", "--quit"}, "/tmp"}}));
}

// Two first launches at the same moment: exactly one becomes the server and
// the other's arguments reach it, with or without a stale socket in the way.
TEST(SingleInstanceRace, TwoSimultaneousLaunchesMakeOneServer) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        support::TempDir runtime;
        if (round % 2 == 1) {
            ASSERT_TRUE(
                platform::ensure_private_folder(platform::instance_socket_folder(runtime.path())));
            leave_stale_socket(platform::instance_socket_folder(runtime.path()) / "instance.sock");
        }
        Recorder recorders[2];
        using Claim = decltype(platform::claim_single_instance({}, {}, {}, {}));
        std::optional<Claim> claims[2];
        std::latch go(2);
        std::vector<std::thread> launches;
        for (int i = 0; i < 2; ++i) {
            launches.emplace_back([&, i] {
                go.arrive_and_wait();
                claims[i] = platform::claim_single_instance(
                    runtime.path(), std::vector<std::string>{"prog", std::to_string(i)}, "/",
                    recorders[i].callbacks());
            });
        }
        for (auto& launch : launches) launch.join();

        int servers = 0;
        int server_index = -1;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(*claims[i]) << claims[i]->error().user_text();
            if (std::holds_alternative<SingleInstanceServer>(**claims[i])) {
                ++servers;
                server_index = i;
            }
        }
        ASSERT_EQ(servers, 1);
        const int other = 1 - server_index;
        EXPECT_EQ(recorders[server_index].delivered(),
                  (std::vector<HandOverMessage>{{{"prog", std::to_string(other)}, "/"}}));
        EXPECT_TRUE(recorders[other].delivered().empty());
    }
}

}  // namespace
