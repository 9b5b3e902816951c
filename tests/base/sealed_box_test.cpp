#include "base/sealed_box.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/random.h"

namespace {

struct KeyPair {
    std::array<std::uint8_t, crypto_box_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_box_SECRETKEYBYTES> secret_key{};
};

class SealedBox : public testing::Test {
  protected:
    void SetUp() override { base::init_sodium(); }

    static KeyPair make_key_pair() {
        KeyPair keys;
        EXPECT_EQ(crypto_box_keypair(keys.public_key.data(), keys.secret_key.data()), 0);
        return keys;
    }

    // The plain bytes when `keys` opens `sealed`, none otherwise.
    static std::optional<std::vector<std::uint8_t>> open(const std::vector<std::uint8_t>& sealed,
                                                         const KeyPair& keys) {
        if (sealed.size() < crypto_box_SEALBYTES) return std::nullopt;
        std::vector<std::uint8_t> plain(sealed.size() - crypto_box_SEALBYTES);
        if (crypto_box_seal_open(plain.data(), sealed.data(), sealed.size(), keys.public_key.data(),
                                 keys.secret_key.data()) != 0) {
            return std::nullopt;
        }
        return plain;
    }
};

TEST_F(SealedBox, OpensWithTheMatchingSecretKeyAndIs48BytesLonger) {
    const KeyPair keys = make_key_pair();
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100'000}}) {
        std::vector<std::uint8_t> plain(size);
        if (!plain.empty()) randombytes_buf(plain.data(), plain.size());

        const auto sealed = base::seal_box(plain, keys.public_key);
        ASSERT_TRUE(sealed) << size;
        EXPECT_EQ(sealed->size(), size + 48);
        EXPECT_EQ(open(*sealed, keys), plain) << size;
    }
}

TEST_F(SealedBox, NoOtherKeyOpensIt) {
    const KeyPair keys = make_key_pair();
    const KeyPair stranger = make_key_pair();
    const std::vector<std::uint8_t> plain = {'s', 'c', 'r', 'e', 'e', 'n'};
    const auto sealed = base::seal_box(plain, keys.public_key);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(open(*sealed, stranger), std::nullopt);

    std::vector<std::uint8_t> tampered(sealed->begin(), sealed->end());
    tampered.back() ^= 0x01;
    EXPECT_EQ(open(tampered, keys), std::nullopt);
}

TEST_F(SealedBox, EachSealingUsesAFreshEphemeralKey) {
    const KeyPair keys = make_key_pair();
    const std::vector<std::uint8_t> plain(64, 0x5a);
    const auto first = base::seal_box(plain, keys.public_key);
    const auto second = base::seal_box(plain, keys.public_key);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
}

TEST_F(SealedBox, RefusesAKeyThatIsNot32Bytes) {
    const std::vector<std::uint8_t> plain = {1, 2, 3};
    for (const std::size_t size : {std::size_t{0}, std::size_t{31}, std::size_t{33}}) {
        const std::vector<std::uint8_t> key(size, 0x11);
        const auto sealed = base::seal_box(plain, key);
        ASSERT_FALSE(sealed) << size;
        EXPECT_EQ(sealed.error(), base::SealError::InvalidPublicKey) << size;
    }
}

}  // namespace
