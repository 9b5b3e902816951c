#include "desk/errors.h"

#include "base/joined_text.h"
#include "domain/product.h"

namespace desk {

std::string DeskError::user_text() const {
    switch (kind_) {
        case Kind::KeychainUnavailable:
            return base::joined<"The system keychain is not available, so ", domain::kProductName,
                                " cannot keep you signed in.">;
        case Kind::SessionEnded:
            return "Your session ended. Sign in again.";
        case Kind::Unreachable:
            return "The server could not be reached. Check your connection and try again.";
        case Kind::Server:
            return message_;
        case Kind::UnexpectedResponse:
            return "The server sent an unexpected response.";
        case Kind::PageNotAllowed:
            return "The desktop app cannot open this page.";
        case Kind::BadServerAddress:
            return base::joined<"Enter the address of your ", domain::kProductName,
                                " server, starting with https://.">;
    }
    return "The server sent an unexpected response.";
}

std::string OwnerError::user_text() const {
    switch (kind_) {
        case Kind::SignedInAsOwner:
            return "This computer is signed in to manage a team. Sign out before connecting it as "
                   "an engineer.";
        case Kind::EnrolledAsEngineer:
            return "This computer is connected to " + organization_ +
                   " as an engineer, so it can't sign in as an owner or admin.";
        case Kind::WindowFailed:
            return base::joined<domain::kProductName, " could not open its window.">;
        case Kind::WebPanelFailed:
            return base::joined<domain::kProductName, " could not open the web panel.">;
    }
    return base::joined<domain::kProductName, " could not open its window.">;
}

}  // namespace desk
