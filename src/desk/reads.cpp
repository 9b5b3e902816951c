#include "desk/reads.h"

#include "base/strict_json.h"
#include "base/try.h"
#include "desk/desk_path.h"

namespace desk {
namespace {

enum class CutBody { Unexpected, Unreachable };

std::expected<net::Response, DeskError> get_page(const DeskSession& session, std::string_view path,
                                                 CutBody cut, std::size_t limit) {
    const auto address = desk_url(session.server, path);
    if (!address) return std::unexpected(DeskError(DeskError::Kind::PageNotAllowed));
    auto outcome = session.http->send({.method = net::Method::Get,
                                       .url = *address,
                                       .bearer_token = &session.token,
                                       .body_limit = limit});
    if (!outcome && outcome.error() == net::TransferFailure::BodyCut &&
        cut == CutBody::Unreachable) {
        return std::unexpected(DeskError(DeskError::Kind::Unreachable));
    }
    return read_desk_response(std::move(outcome));
}

}  // namespace

std::expected<nlohmann::json, DeskError> read_desk_json(const DeskSession& session,
                                                        std::string_view path) {
    const auto response = TRY(get_page(session, path, CutBody::Unexpected, kDeskPageLimit));
    auto document = base::parse_strict(std::string_view(
        reinterpret_cast<const char*>(response.body.data()), response.body.size()));
    if (!document) return std::unexpected(DeskError(DeskError::Kind::UnexpectedResponse));
    return std::move(*document);
}

std::expected<std::vector<std::uint8_t>, DeskError> read_desk_bytes(const DeskSession& session,
                                                                    std::string_view path) {
    const auto body = TRY(get_page(session, path, CutBody::Unreachable, kDeskBytesLimit)).body;
    return std::vector<std::uint8_t>(body.bytes().begin(), body.bytes().end());
}

}  // namespace desk
