#pragma once
// The screenshot commands name their screenshot by UUID.
#include <string>
#include <string_view>

#include "app/commands/args.h"

namespace app {

// A JSON string that parses as a UUID, in its lower-case hyphenated form;
// a missing key, another JSON type or an unparsable text is the argument
// error of the command and key.
[[nodiscard]] Arg<std::string> read_uuid_argument(const shell::CommandCall& call,
                                                  std::string_view key);

}  // namespace app
