#include "plan/exchange.h"

#include "base/json_text.h"
#include "base/strict_json.h"

namespace plan {

base::OrderedJson ordered_copy(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            base::OrderedJson out = base::OrderedJson::object();
            for (const auto& [key, member] : value.items()) out[key] = ordered_copy(member);
            return out;
        }
        case nlohmann::json::value_t::array: {
            base::OrderedJson out = base::OrderedJson::array();
            for (const auto& element : value) out.push_back(ordered_copy(element));
            return out;
        }
        case nlohmann::json::value_t::string:
            return value.get<std::string>();
        case nlohmann::json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::json::value_t::number_integer:
            return value.get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned:
            return value.get<std::uint64_t>();
        case nlohmann::json::value_t::number_float:
            return value.get<double>();
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded:
            break;
    }
    return nullptr;
}

std::string exchange_to_json(const Exchange& exchange) {
    base::OrderedJson object = base::OrderedJson::object();
    if (exchange.id) object["id"] = *exchange.id;
    if (!exchange.file.empty()) object["file"] = ordered_copy(exchange.file);
    if (!exchange.routine.empty()) object["routine"] = ordered_copy(exchange.routine);
    if (!exchange.blocks.empty()) {
        base::OrderedJson blocks = base::OrderedJson::object();
        for (const auto& [id, origin] : exchange.blocks) {
            base::OrderedJson entry = base::OrderedJson::object();
            entry["original"] = ordered_copy(origin.original);
            entry["imported"] = block_json(origin.imported);
            blocks[id] = std::move(entry);
        }
        object["blocks"] = std::move(blocks);
    }
    return base::json_text(object);
}

std::optional<Exchange> exchange_from_json(std::string_view text) {
    auto document = base::parse_strict(text);
    if (!document || !document->is_object()) return std::nullopt;
    Exchange out;
    if (const auto id = document->find("id"); id != document->end() && !id->is_null()) {
        if (!id->is_string()) return std::nullopt;
        out.id = id->get<std::string>();
    }
    for (const auto& [key, part] :
         {std::pair{"file", &out.file}, std::pair{"routine", &out.routine}}) {
        if (const auto found = document->find(key); found != document->end()) {
            if (!found->is_object()) return std::nullopt;
            *part = *found;
        }
    }
    if (const auto blocks = document->find("blocks"); blocks != document->end()) {
        if (!blocks->is_object()) return std::nullopt;
        for (const auto& [key, entry] : blocks->items()) {
            auto id = block_id_from_text(key);
            if (!id || !entry.is_object()) return std::nullopt;
            const auto original = entry.find("original");
            const auto imported = entry.find("imported");
            if (original == entry.end() || !original->is_object() || imported == entry.end()) {
                return std::nullopt;
            }
            auto block = blocks_from_value(nlohmann::json::array({*imported}));
            if (!block) return std::nullopt;
            out.blocks.insert_or_assign(std::move(*id),
                                        BlockOrigin{*original, std::move(block->front())});
        }
    }
    return out;
}

}  // namespace plan
