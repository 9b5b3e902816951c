#include "app/capture/uuid_argument.h"

#include <fmt/format.h>

#include "base/json_describe.h"
#include "base/uuid.h"

namespace app {

Arg<std::string> read_uuid_argument(const shell::CommandCall& call, std::string_view key) {
    return read_argument(
        call, key, [](const shell::Json& value) -> std::expected<std::string, std::string> {
            if (!value.is_string()) {
                return std::unexpected(fmt::format("invalid type: {}, expected a UUID string",
                                                   base::describe_json(value)));
            }
            auto uuid = base::canonical_uuid(value.get_ref<const std::string&>());
            if (!uuid) {
                return std::unexpected(fmt::format("invalid value: {}, expected a UUID string",
                                                   base::describe_json(value)));
            }
            return std::move(*uuid);
        });
}

}  // namespace app
