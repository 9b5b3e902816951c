#pragma once
// What an imported routine file held beyond the routine itself, kept beside
// the routine so that an export writes it back out: the file's and the
// routine's members the agent does not use, the routine's id in the file's
// own wording, and each block as the file described it.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "plan/blocks.h"

namespace plan {

// A kept JSON object: nlohmann's default object orders its members by name
// in ascending byte order, the order kept members are stored and written in.
using KeptObject = nlohmann::json;

struct BlockOrigin {
    KeptObject original = KeptObject::object();  // the file's block object less "x-halyx"
    Block imported;                              // the block as it was first stored
    bool operator==(const BlockOrigin&) const = default;
};

struct Exchange {
    std::optional<std::string> id;  // the file's id text, when it is not the routine's UUID text
    KeptObject file = KeptObject::object();
    KeptObject routine = KeptObject::object();
    std::map<std::string, BlockOrigin>
        blocks;  // by block id (lower-case text sorts as the bytes do)

    [[nodiscard]] bool empty() const {
        return !id && file.empty() && routine.empty() && blocks.empty();
    }
    [[nodiscard]] const BlockOrigin* origin_of(const std::string& block_id) const {
        const auto found = blocks.find(block_id);
        return found == blocks.end() ? nullptr : &found->second;
    }
    bool operator==(const Exchange&) const = default;
};

// The stored form: compact {"id","file","routine","blocks"}, each part left
// out when empty, "{}" for an empty record.
[[nodiscard]] std::string exchange_to_json(const Exchange& exchange);
// Reads the stored form; none for anything damaged (not JSON, a repeated
// key, a part of the wrong kind, a block key that is no UUID, a block entry
// without "original" or "imported").
[[nodiscard]] std::optional<Exchange> exchange_from_json(std::string_view text);

// A kept object in the writer's own value type, its members (and those of
// nested objects) in ascending byte order of their keys.
[[nodiscard]] base::OrderedJson ordered_copy(const nlohmann::json& value);

}  // namespace plan
