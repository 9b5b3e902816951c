#pragma once
// Plain row types that only the store and the synchronisation read. They
// know nothing of SQL or JSON; the rows that the layers above hand on are
// the domain's (src/domain).
#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"
#include "store/linked.h"

namespace store {

using Bytes = std::vector<std::uint8_t>;

struct OutboxShot {
    std::string id;
    std::string time_entry_id;
    base::DateTime captured_at;
    std::uint32_t screen_count = 0;
    Bytes image;
    Bytes thumbnail;
};

}  // namespace store
