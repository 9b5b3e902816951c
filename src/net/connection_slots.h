#pragma once
// The wait for a free connection, bounded by the deadline of each send.
//
// libsoup makes a blocking send that finds every connection to its server
// (or every connection of the session) in use wait on a condition that no
// cancellable wakes: a send with a short time-out would wait there behind
// other callers' long requests, past its own deadline. So a send takes a
// slot here first, waiting for one at most until its deadline, and gives it
// back only once its message is done with its connection. With libsoup's
// limits no lower than these, libsoup always finds a connection it may use
// or open, and never waits itself.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace net {

class ConnectionSlots {
    // A server as libsoup tells its connections apart: the host name
    // without regard to ASCII case (kept lower-cased), and the port; the
    // scheme does not count.
    using Host = std::pair<std::string, int>;

  public:
    ConnectionSlots(std::size_t per_host, std::size_t total);
    ConnectionSlots(const ConnectionSlots&) = delete;
    ConnectionSlots& operator=(const ConnectionSlots&) = delete;

    // One connection's worth, given back when it is destroyed. The slots
    // it came from must outlive it.
    class Slot {
      public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

      private:
        friend class ConnectionSlots;
        Slot(ConnectionSlots& slots, Host host);
        void give_back();

        ConnectionSlots* slots_;
        Host host_;
    };

    // A slot for the server once one is free within both limits; none when
    // `until` passes first.
    [[nodiscard]] std::optional<Slot> take(std::string_view host, int port,
                                           std::chrono::steady_clock::time_point until);

  private:
    void give_back(const Host& host);

    const std::size_t per_host_;
    const std::size_t total_;
    std::mutex mutex_;
    std::condition_variable freed_;
    // The slots in use by server; a server none are in use for is absent.
    std::map<Host, std::size_t> in_use_;
    std::size_t in_use_total_ = 0;
};

}  // namespace net
