#pragma once
// The count of work that must not overlap an update installation.
#include <memory>
#include <optional>

#include "engine/engine.h"

namespace engine {

// Counts one piece of work in flight for as long as it lives.
class OperationGuard {
  public:
    explicit OperationGuard(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
    OperationGuard(OperationGuard&& other) noexcept = default;
    OperationGuard& operator=(OperationGuard&&) = delete;
    OperationGuard(const OperationGuard&) = delete;
    ~OperationGuard();

  private:
    std::shared_ptr<Engine> engine_;
};

// None while an update installs.
[[nodiscard]] Result<std::optional<OperationGuard>> begin_operation(
    const std::shared_ptr<Engine>& engine);

}  // namespace engine
