// The records of server answers (and the discard records the agent keeps
// of them): each reader's result, written back in the object form and in the
// array form, reads again as the same result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/json_records.h"
#include "base/time.h"
#include "check.h"
#include "sync/discards.h"
#include "sync/totals.h"
#include "sync/wire.h"
#include "sync/wire_time.h"

namespace {

using nlohmann::json;

void check_error_body(std::string_view text) {
    const auto detail = api::decode_error_body(text);
    if (!detail) return;
    for (const json& again : {
             json{{"error", {{"code", detail->code}, {"message", detail->message}}}},
             json::array({json::array({detail->code, detail->message})}),
         }) {
        FUZZ_REQUIRE(api::decode_error_body(again.dump()) == detail);
    }
}

void check_time(std::string_view text) {
    const auto moment = synchro::parse_rfc3339(text);
    if (!moment) return;
    // Years before 0000 or after 9999 can be reached through an offset; they
    // have no text of their own.
    if (const auto written = base::format_rfc3339(*moment)) {
        FUZZ_REQUIRE(synchro::parse_rfc3339(*written) == moment);
    }
}

void check_totals(std::string_view text) {
    const auto totals = synchro::decode_totals_body(text);
    if (!totals) return;
    const auto as_of = base::format_rfc3339(totals->as_of);
    if (!as_of) return;
    const json day = totals->day_seconds ? json(*totals->day_seconds) : json(nullptr);
    for (const json& again : {
             json{{"day_seconds", day},
                  {"week_seconds", totals->week_seconds},
                  {"month_seconds", totals->month_seconds},
                  {"as_of", *as_of}},
             json::array({day, totals->week_seconds, totals->month_seconds, *as_of}),
         }) {
        FUZZ_REQUIRE(synchro::decode_totals_body(again.dump()) == totals);
    }
}

void check_discard_result(std::string_view text) {
    const auto seconds = synchro::decode_discard_result(text);
    if (!seconds) return;
    for (const json& again : {json{{"seconds_removed", *seconds}}, json::array({*seconds})}) {
        const auto read = synchro::decode_discard_result(again.dump());
        FUZZ_REQUIRE(read && *read == *seconds);
    }
}

void check_discard_columns(std::string_view text) {
    if (const auto original = synchro::read_original_entry(text)) {
        FUZZ_REQUIRE(synchro::read_original_entry(synchro::write_original_entry(*original)) ==
                     original);
    }
    if (const auto body = synchro::read_discard_body(text)) {
        const auto written = synchro::write_discard_body(*body);
        if (written) FUZZ_REQUIRE(synchro::read_discard_body(*written) == body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text_of(data, size);
    check_error_body(text);
    check_totals(text);
    check_discard_result(text);
    check_discard_columns(text);
    check_time(text);
    // The times inside a document, as the readers above meet them.
    if (const auto document = base::parse_strict(text); document && document->is_object()) {
        for (const auto& [key, value] : document->items()) {
            if (value.is_string()) check_time(value.get<std::string>());
        }
    }
    return 0;
}
