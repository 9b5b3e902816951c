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

// Marks an update installation as begun when nothing stands in its way: no
// entry running, no installation already marked, no operation in flight and
// no note draft the member would lose. From then on no operation starts
// until the mark is cleared. False when something stands in the way.
[[nodiscard]] Result<bool> begin_installing(Engine& engine);

}  // namespace engine
