#include "net/connection_slots.h"

#include <algorithm>

#include "base/ascii.h"

namespace net {

ConnectionSlots::ConnectionSlots(std::size_t per_host, std::size_t total)
    : per_host_(per_host), total_(total) {}

std::optional<ConnectionSlots::Slot> ConnectionSlots::take(
    std::string_view host, int port, std::chrono::steady_clock::time_point until) {
    Host key{std::string(host), port};
    std::ranges::transform(key.first, key.first.begin(), base::ascii_lower);
    std::unique_lock lock(mutex_);
    const auto free = [&] {
        const auto found = in_use_.find(key);
        return in_use_total_ < total_ && (found == in_use_.end() || found->second < per_host_);
    };
    if (!freed_.wait_until(lock, until, free)) return std::nullopt;
    ++in_use_[key];
    ++in_use_total_;
    return Slot(*this, std::move(key));
}

void ConnectionSlots::give_back(const Host& host) {
    {
        const std::lock_guard lock(mutex_);
        const auto found = in_use_.find(host);
        if (--found->second == 0) in_use_.erase(found);
        --in_use_total_;
    }
    // Every waiter is woken: the one the slot is free for may wait for
    // another server than the first in line.
    freed_.notify_all();
}

ConnectionSlots::Slot::Slot(ConnectionSlots& slots, Host host)
    : slots_(&slots), host_(std::move(host)) {}

ConnectionSlots::Slot::Slot(Slot&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)), host_(std::move(other.host_)) {}

ConnectionSlots::Slot& ConnectionSlots::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        give_back();
        slots_ = std::exchange(other.slots_, nullptr);
        host_ = std::move(other.host_);
    }
    return *this;
}

ConnectionSlots::Slot::~Slot() { give_back(); }

void ConnectionSlots::Slot::give_back() {
    if (slots_ != nullptr) std::exchange(slots_, nullptr)->give_back(host_);
}

}  // namespace net
