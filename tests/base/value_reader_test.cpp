// The one wording of value errors that command arguments and plan forms
// pass on to the front end.
#include "base/value_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::reader::Json;

template <class Read>
std::string error_of(Read read, const Json& value) {
    const auto result = read(value);
    return result ? std::string("accepted") : result.error().user_text();
}

TEST(ValueReader, NamesWhatItGotAndWhatItExpected) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::vector<Case> cases{
        {error_of(base::reader::read_i64, Json::parse("9223372036854775808")),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {error_of(base::reader::read_i64, Json(1.5)),
         "invalid type: floating point `1.5`, expected i64"},
        {error_of(base::reader::read_i64, Json(-3)), "accepted"},
        {error_of(base::reader::read_u32, Json(-1)), "invalid value: integer `-1`, expected u32"},
        {error_of(base::reader::read_f64, Json("1")), "invalid type: string \"1\", expected f64"},
        {error_of(base::reader::read_f64, Json(2)), "accepted"},
        {error_of(base::reader::read_string, Json(nullptr)),
         "invalid type: null, expected a string"},
        {error_of(base::reader::read_bool, Json::array()),
         "invalid type: sequence, expected a boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
