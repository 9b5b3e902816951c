#include "base/uuid.h"

#include <sodium.h>
#include <uuid/uuid.h>

namespace base {

std::string new_uuid_v4() {
    uuid_t bytes;
    randombytes_buf(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

std::optional<std::string> canonical_uuid(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    const std::string copy(text);
    uuid_t bytes;
    if (uuid_parse(copy.c_str(), bytes) != 0) return std::nullopt;
    char lower[37];
    uuid_unparse_lower(bytes, lower);
    return std::string(lower);
}

}  // namespace base
