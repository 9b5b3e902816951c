#include "base/secret_json.h"

namespace base {

void append_json_string(SecretBuffer& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append(std::string_view("\""));
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', c};
            out.append(std::string_view(escaped, 2));
        } else if (b < 0x20) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
            out.append(std::string_view(escaped, 6));
        } else {
            out.append(std::string_view(&c, 1));
        }
    }
    out.append(std::string_view("\""));
}

}  // namespace base
