#pragma once
// A mutex together with the data it guards, with a poisoned state.
//
// When a holder leaves its critical section because an exception is
// unwinding the stack, the data may be half-changed; the lock is then marked
// poisoned and every later lock() answers Poisoned instead of handing out the
// data. Callers turn that into their own "lock is poisoned" error.
#include <exception>
#include <expected>
#include <mutex>

namespace base {

struct Poisoned {};

template <class T>
class Guarded {
  public:
    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(other.owner_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {
            other.owner_ = nullptr;
        }
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_ = true;
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

      private:
        friend class Guarded;
        Guard(Guarded* owner, std::unique_lock<std::mutex> lock)
            : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Blocks until the lock is free; Poisoned (with the lock released again)
    // when an earlier holder failed while holding it.
    [[nodiscard]] std::expected<Guard, Poisoned> lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (poisoned_) return std::unexpected(Poisoned{});
        return Guard(this, std::move(lock));
    }

    // The data whatever its state, for looking at what a failed holder left
    // behind (tests, diagnostics); never for carrying on with the work.
    [[nodiscard]] Guard lock_even_if_poisoned() {
        return Guard(this, std::unique_lock<std::mutex>(mutex_));
    }

    [[nodiscard]] bool is_poisoned() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return poisoned_;
    }

  private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

}  // namespace base
