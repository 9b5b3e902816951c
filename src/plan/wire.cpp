#include "plan/wire.h"

#include <fmt/format.h>

#include <vector>

#include "base/json_text.h"
#include "plan/day.h"

namespace plan {

namespace {

using namespace std::chrono;

constexpr minutes kLargestOffset{23 * 60 + 59};

sys_seconds local_midnight_at(year_month_day day, minutes offset) {
    return sys_seconds{sys_days{day}} - offset;
}

}  // namespace

std::optional<WireBlock> WireBlockCursor::next_wire_block() {
    while (position_ < blocks_.size()) {
        const Block& block = blocks_[position_++];
        if (block.kind != BlockKind::Work || block.end <= block.start) continue;
        const sys_seconds midnight = local_midnight_at(day_, offset_);
        return WireBlock{block.id,
                         block.name,
                         midnight + minutes{block.start},
                         midnight + minutes{block.end},
                         block.placement,
                         block.pomodoro};
    }
    return std::nullopt;
}

std::optional<std::string> offset_time_text(sys_seconds moment, minutes offset) {
    if (offset > kLargestOffset || offset < -kLargestOffset) return std::nullopt;
    const auto local = moment + offset;
    const auto local_day = floor<days>(local);
    const year_month_day date{local_day};
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) return std::nullopt;
    const hh_mm_ss<seconds> time{local - local_day};
    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year,
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    time.hours().count(), time.minutes().count(), time.seconds().count());
    if (offset.count() == 0) return out + "Z";
    const auto magnitude = offset.count() < 0 ? -offset.count() : offset.count();
    return out + fmt::format("{}{:02}:{:02}", offset.count() < 0 ? '-' : '+', magnitude / 60,
                             magnitude % 60);
}

std::optional<std::string> day_plan_upload_text(year_month_day day, minutes offset,
                                                const Blocks& blocks) {
    if (!day.ok() || static_cast<int>(day.year()) < 0 || static_cast<int>(day.year()) > 9999) {
        return std::nullopt;
    }
    // Every wire block is collected before anything is written, so a block
    // that cannot be written leaves no half-made body behind.
    std::vector<WireBlock> wire;
    WireBlockCursor cursor(blocks, day, offset);
    while (auto next = cursor.next_wire_block()) wire.push_back(std::move(*next));

    base::OrderedJson array = base::OrderedJson::array();
    for (const WireBlock& block : wire) {
        auto starts = offset_time_text(block.starts_at, offset);
        auto ends = offset_time_text(block.ends_at, offset);
        if (!starts || !ends) return std::nullopt;
        base::OrderedJson object = base::OrderedJson::object();
        object["id"] = block.id;
        object["name"] = block.name;
        object["starts_at"] = std::move(*starts);
        object["ends_at"] = std::move(*ends);
        json_field_placement(object, block.placement);
        json_field_pomodoro(object, block.pomodoro);
        array.push_back(std::move(object));
    }
    base::OrderedJson body = base::OrderedJson::object();
    body["day"] = day_text(day);
    body["blocks"] = std::move(array);
    return base::json_text(body);
}

}  // namespace plan
