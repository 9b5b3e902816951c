#include "activity/app_usage_error.h"

namespace activity {

std::string AppUsageError::user_text() const {
    switch (kind_) {
        case Kind::Crypto:
            return base::seal_error_text(*seal_);
        case Kind::Encoding:
            return "the app usage summary could not be encoded";
        case Kind::TooLarge:
            return "the app usage summary is too large";
    }
    return {};
}

std::string AppUsageError::debug_text() const {
    switch (kind_) {
        case Kind::Crypto:
            return "Crypto(" + base::seal_error_debug(*seal_) + ")";
        case Kind::Encoding:
            return "Encoding";
        case Kind::TooLarge:
            return "TooLarge";
    }
    return {};
}

}  // namespace activity
