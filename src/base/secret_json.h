#pragma once
// JSON text that holds a secret (a password in a request body) is written
// straight into a SecretBuffer. nlohmann's serializer keeps copies in its
// own buffers, which nobody wipes, so these few bodies are written here.
#include <string_view>

#include "base/secret_buffer.h"

namespace base {

// Appends the text as a JSON string: quotes, backslashes and control
// characters escaped, everything else (valid UTF-8, as the caller checks)
// as it is.
void append_json_string(SecretBuffer& out, std::string_view text);

}  // namespace base
