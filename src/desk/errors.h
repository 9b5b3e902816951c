#pragma once
// The errors of the owner desk and of the owner window, with the texts the
// member sees.
#include <string>

namespace desk {

class DeskError {
  public:
    enum class Kind {
        KeychainUnavailable,
        SessionEnded,
        Unreachable,
        Server,  // carries the server's message
        UnexpectedResponse,
        PageNotAllowed,
        BadServerAddress,
    };

    explicit DeskError(Kind kind) : kind_(kind) {}
    static DeskError server(std::string message) {
        DeskError error(Kind::Server);
        error.message_ = std::move(message);
        return error;
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The server's message is shown exactly as received, nothing added.
    [[nodiscard]] std::string user_text() const;
    bool operator==(const DeskError&) const = default;

  private:
    Kind kind_;
    std::string message_;
};

class OwnerError {
  public:
    enum class Kind { SignedInAsOwner, EnrolledAsEngineer, WindowFailed, WebPanelFailed };

    explicit OwnerError(Kind kind) : kind_(kind) {}
    static OwnerError enrolled_as_engineer(std::string organization) {
        OwnerError error(Kind::EnrolledAsEngineer);
        error.organization_ = std::move(organization);
        return error;
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::string user_text() const;

  private:
    Kind kind_;
    std::string organization_;
};

}  // namespace desk
