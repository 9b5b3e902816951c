#include "base/computer_name.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "base/utf8.h"

namespace base {
namespace {

constexpr std::size_t kMaxComputerNameCharacters = 120;

}  // namespace

std::string computer_name_from_host(std::string_view host_name) {
    constexpr std::string_view kLocalSuffix = ".local";
    while (host_name.ends_with(kLocalSuffix)) host_name.remove_suffix(kLocalSuffix.size());
    const std::string valid = to_valid_utf8(host_name);
    return std::string(utf8_prefix(valid, kMaxComputerNameCharacters));
}

std::string local_computer_name() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return computer_name_from_host(name.data());
}

}  // namespace base
