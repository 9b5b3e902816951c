#pragma once
// A store answer as the engine's: the value as it is, a StoreError wrapped in
// the EngineError that carries it. For TRY over store calls in code whose
// errors are the engine's.
#include <type_traits>
#include <utility>

#include "engine/errors.h"
#include "store/store_error.h"

namespace engine {

template <class T>
[[nodiscard]] std::expected<T, EngineError> from_store(store::Result<T> answer) {
    if (!answer) return std::unexpected(EngineError(answer.error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*answer);
    }
}

}  // namespace engine
