#include "base/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/random.h"

namespace {

class Uuid : public testing::Test {
  protected:
    void SetUp() override { base::init_sodium(); }
};

TEST_F(Uuid, NewValuesAreLowerCaseVersion4WithTheRfcVariant) {
    // Version nibble 4, variant bits 10 (8, 9, a or b).
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    std::set<char> variants;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = base::new_uuid_v4();
        ASSERT_EQ(id.size(), 36u);
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        EXPECT_EQ(base::canonical_uuid(id), id);
        variants.insert(id[19]);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // The bits not fixed by the form are random, so all four variant digits turn up.
    EXPECT_EQ(variants.size(), 4u);
}

TEST_F(Uuid, CanonicalFormIsLowerCase) {
    EXPECT_EQ(base::canonical_uuid("0F8FAD5B-D9CB-469F-A165-70867728950E"),
              "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(base::canonical_uuid("0f8fad5b-D9cb-469F-a165-70867728950e"),
              "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(base::canonical_uuid("00000000-0000-0000-0000-000000000000"),
              "00000000-0000-0000-0000-000000000000");
}

TEST_F(Uuid, CanonicalFormRefusesWhatIsNotAUuid) {
    using namespace std::string_view_literals;
    const std::vector<std::string_view> texts = {
        ""sv,
        "0f8fad5b-d9cb-469f-a165-70867728950"sv,     // 35 characters
        "0f8fad5b-d9cb-469f-a165-70867728950e0"sv,   // 37 characters
        "0f8fad5bd9cb469fa16570867728950e"sv,        // no hyphens
        "0f8fad5b0d9cb-469f-a165-70867728950e"sv,    // first hyphen replaced
        "0f8fad5b-d9cb-469f-a165070867728950e"sv,    // last hyphen replaced
        "0f8fad5-bd9cb-469f-a165-70867728950e"sv,    // hyphen moved
        "0f8fad5g-d9cb-469f-a165-70867728950e"sv,    // not hexadecimal
        "0f8fad5b-d9cb-469f-a165-70867728950 "sv,    // trailing space
        " f8fad5b-d9cb-469f-a165-70867728950e"sv,    // leading space
        "{0f8fad5b-d9cb-469f-a165-70867728950e}"sv,  // braces
        "0f8fad5b-d9cb-469f-a165-70867728950\0"sv,   // NUL inside
        "0f8fad5b-d9cb-469f-a165-70867728950e\0"sv,  // NUL after
        "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"sv,
    };
    for (const auto text : texts) {
        EXPECT_EQ(base::canonical_uuid(text), std::nullopt) << text;
    }
}

}  // namespace
