// Package signatures made with the real minisign command, checked by ours.
#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "signing.h"
#include "updates/version.h"

namespace {

using updates::SignatureProblem;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Minisign : public testing::Test {
  protected:
    updates_test::SigningKey signer_;
    updates_test::SigningKey other_signer_;
    static constexpr char kPackage[] =
        "\x7F"
        "ELF package bytes\0\xFF";
    const std::string package_ = std::string(kPackage, sizeof kPackage - 1);

    std::expected<void, SignatureProblem> verify(const std::string& data, const std::string& file,
                                                 const std::string& version = "0.6.9") const {
        const auto key = updates::parse_minisign_key(signer_.public_key());
        EXPECT_TRUE(key.has_value());
        return updates::verify_minisign(bytes_of(data), file, *key, version);
    }
};

TEST_F(Minisign, AcceptsBothFormsOfASignatureThatNamesTheVersion) {
    EXPECT_TRUE(verify(package_, signer_.sign(package_, "version:0.6.9")).has_value());
    EXPECT_TRUE(verify(package_, signer_.sign(package_, "version:0.6.9", true)).has_value());
    EXPECT_TRUE(
        verify(package_, signer_.sign(package_, "timestamp:1\tfile:x version:0.6.9")).has_value());
}

TEST_F(Minisign, TakesTheSignatureFileAsTextOrAsTheBase64OfTheWholeFile) {
    const std::string good = signer_.sign(package_, "version:0.6.9");
    // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy
    // (-Wrestrict) in an insert into a temporary.
    const std::string whole = updates_test::base64_of(good);
    std::string wrapped;
    wrapped.append(whole, 0, 76);
    wrapped.push_back('\n');
    wrapped.append(whole, 76);
    EXPECT_TRUE(verify(package_, updates_test::base64_of(good)).has_value());
    EXPECT_TRUE(
        verify(package_, updates_test::base64_of(signer_.sign(package_, "version:0.6.9", true)))
            .has_value());

    std::string tampered = package_;
    tampered[5] ^= 0x01;
    struct Case {
        const char* name;
        std::string data;
        std::string signature;
        SignatureProblem problem;
    };
    const std::vector<Case> cases = {
        {"one byte changed", tampered, updates_test::base64_of(good), SignatureProblem::Invalid},
        {"other key", package_,
         updates_test::base64_of(other_signer_.sign(package_, "version:0.6.9")),
         SignatureProblem::OtherKey},
        {"other version", package_,
         updates_test::base64_of(signer_.sign(package_, "version:0.6.10")),
         SignatureProblem::OtherVersion},
        {"Base64 of something else", package_, updates_test::base64_of("a signature"),
         SignatureProblem::Malformed},
        {"Base64 of the key file", package_, signer_.public_key_file_base64(),
         SignatureProblem::Malformed},
        {"not Base64", package_, "not base64!", SignatureProblem::Malformed},
        {"Base64 wrapped over lines", package_, wrapped, SignatureProblem::Malformed},
    };
    for (const auto& c : cases) {
        const auto result = verify(c.data, c.signature);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.problem) << c.name;
    }
}

TEST_F(Minisign, RefusesEveryChangeAndEveryOtherSigner) {
    const std::string good = signer_.sign(package_, "version:0.6.9");
    std::string tampered = package_;
    tampered[5] ^= 0x01;
    std::string other_comment = good;
    other_comment.replace(other_comment.find("version:0.6.9"), 13, "version:0.7.0");

    struct Case {
        const char* name;
        std::string data;
        std::string file;
        SignatureProblem problem;
    };
    const std::vector<Case> cases = {
        {"one byte changed", tampered, good, SignatureProblem::Invalid},
        {"one byte changed, legacy", tampered, signer_.sign(package_, "version:0.6.9", true),
         SignatureProblem::Invalid},
        {"trusted comment changed", package_, other_comment, SignatureProblem::Invalid},
        {"other key", package_, other_signer_.sign(package_, "version:0.6.9"),
         SignatureProblem::OtherKey},
        {"other version", package_, signer_.sign(package_, "version:0.6.10"),
         SignatureProblem::OtherVersion},
        {"version only as a prefix", package_, signer_.sign(package_, "version:0.6.9.1"),
         SignatureProblem::OtherVersion},
        {"no version", package_, signer_.sign(package_, "timestamp:1"),
         SignatureProblem::NoVersion},
        {"empty file", package_, "", SignatureProblem::Malformed},
        {"three lines", package_, good.substr(0, good.rfind('\n', good.size() - 2)),
         SignatureProblem::Malformed},
    };
    for (const auto& c : cases) {
        const auto result = verify(c.data, c.file);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.problem) << c.name;
    }
}

TEST_F(Minisign, TakesOnlyTheCanonicalBase64OfEachLine) {
    const std::string good = signer_.sign(package_, "version:0.6.9");
    const auto key = *updates::parse_minisign_key(signer_.public_key());
    // Empty Base64 lines, and a "/" written as a byte from 0x80 up (which
    // libsodium 1.0.18 would read as "/").
    EXPECT_EQ(updates::verify_minisign(bytes_of(package_),
                                       "untrusted comment: x\n\ntrusted comment: version:0.6.9\n\n",
                                       key, "0.6.9")
                  .error(),
              SignatureProblem::Malformed);
    std::string high = good;
    const std::size_t slash = high.find('/', high.find('\n') + 1);
    if (slash != std::string::npos && slash < high.find("trusted comment")) {
        high[slash] = '\xDA';
        EXPECT_EQ(updates::verify_minisign(bytes_of(package_), high, key, "0.6.9").error(),
                  SignatureProblem::Malformed);
    }
    std::string key_text = signer_.public_key();
    key_text[3] = '\xB0';
    EXPECT_EQ(updates::parse_minisign_key(key_text).error(), SignatureProblem::BadKey);
}

TEST(MinisignKey, TakesOnlyAnEd25519KeyLine) {
    EXPECT_EQ(updates::parse_minisign_key("").error(), SignatureProblem::BadKey);
    EXPECT_EQ(updates::parse_minisign_key("not base64!").error(), SignatureProblem::BadKey);
    EXPECT_EQ(updates::parse_minisign_key("AAAA").error(), SignatureProblem::BadKey);
}

TEST_F(Minisign, TakesTheKeyLineOrTheBase64OfTheWholeKeyFile) {
    const std::string file_form = signer_.public_key_file_base64();
    EXPECT_EQ(signer_.public_key().size(), 56U);
    EXPECT_EQ(file_form.size(), 152U);
    const auto from_line = updates::parse_minisign_key(signer_.public_key());
    const auto from_file = updates::parse_minisign_key(file_form);
    ASSERT_TRUE(from_line.has_value());
    ASSERT_TRUE(from_file.has_value());
    EXPECT_EQ(from_file->key_id, from_line->key_id);
    EXPECT_EQ(from_file->public_key, from_line->public_key);
    EXPECT_TRUE(updates::verify_minisign(bytes_of(package_),
                                         signer_.sign(package_, "version:0.6.9"), *from_file,
                                         "0.6.9")
                    .has_value());

    const std::string comment = "untrusted comment: minisign public key\n";
    std::string bad_line = signer_.public_key();
    bad_line[0] = 'X';
    for (const auto& file : {comment, comment + "\n", comment + bad_line + "\n",
                             comment + signer_.public_key() + "\n" + signer_.public_key() + "\n",
                             "a comment\n" + signer_.public_key() + "\n"}) {
        EXPECT_EQ(updates::parse_minisign_key(updates_test::base64_of(file)).error(),
                  SignatureProblem::BadKey)
            << file;
    }
}

TEST(Version, ComparesNumberByNumber) {
    struct Case {
        const char* candidate;
        const char* running;
        bool newer;
    };
    for (const auto& c : std::vector<Case>{{"0.6.10", "0.6.9", true},
                                           {"0.6.9", "0.6.10", false},
                                           {"0.6.8", "0.6.8", false},
                                           {"0.7", "0.6.8", true},
                                           {"0.6.8.1", "0.6.8", true},
                                           {"0.6.8.0", "0.6.8", false},
                                           {"1.0.0", "0.99.99", true},
                                           {"v0.7.0", "0.6.8", false},
                                           {"0.7.0-rc.1", "0.6.8", false},
                                           {"0..7", "0.6.8", false},
                                           {"", "0.6.8", false}}) {
        EXPECT_EQ(updates::is_newer_version(c.candidate, c.running), c.newer)
            << c.candidate << " vs " << c.running;
    }
}

}  // namespace
