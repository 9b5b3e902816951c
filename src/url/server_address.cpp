#include "url/server_address.h"

#include "base/utf8.h"

namespace url {

std::expected<Url, AddressProblem> parse_server_address(std::string_view text) {
    const auto parsed = parse(base::trim_white_space(text));
    if (!parsed) return std::unexpected(AddressProblem::Unusable);
    if (!parsed->username.empty() || !parsed->password.empty()) {
        return std::unexpected(AddressProblem::Unusable);
    }
    if (!parsed->host || parsed->host->empty()) return std::unexpected(AddressProblem::Unusable);
    if (parsed->scheme != "https") return std::unexpected(AddressProblem::NotHttps);
    const auto origin = parsed->origin();
    if (!origin) return std::unexpected(AddressProblem::Unusable);
    auto reparsed = parse(*origin);
    if (!reparsed || reparsed->origin() != origin) return std::unexpected(AddressProblem::Unusable);
    return std::move(*reparsed);
}

std::string origin_text(const Url& server) { return server.origin().value_or(std::string()); }

}  // namespace url
