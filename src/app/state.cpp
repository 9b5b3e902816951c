#include "app/state.h"

#include <stdexcept>

namespace app {

AppState& App::manage(std::unique_ptr<AppState> state) {
    if (owned_) throw std::logic_error("AppState is already under management");
    owned_ = std::move(state);
    state_.store(owned_.get(), std::memory_order_release);
    return *owned_;
}

}  // namespace app
