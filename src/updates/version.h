#pragma once
// Release versions: dot-separated numbers, compared number by number, so
// that "0.6.10" is newer than "0.6.9".
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace updates {

// "1.2.3" -> {1, 2, 3}. A pre-release or build suffix ("-rc.1", "+abc") is
// not accepted: releases the agent installs carry none. None for anything
// else, including empty components and leading "v".
[[nodiscard]] std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// Whether `candidate` is a later release than `running`; false when either
// is not a version. Missing trailing components count as 0 ("1.2" == "1.2.0").
[[nodiscard]] bool is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace updates
