#pragma once
// Byte-level helpers shared by the URL parser's units.
#include <string>
#include <string_view>

namespace url {

// The percent-encode sets of the URL rules; each includes the C0 controls
// and every byte above 0x7E.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

[[nodiscard]] bool in_encode_set(unsigned char byte, EncodeSet set);
void percent_encode_into(std::string& out, std::string_view bytes, EncodeSet set);

}  // namespace url
