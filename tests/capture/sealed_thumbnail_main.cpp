// Writes, as JSON, a screenshot thumbnail sealed by the capture code itself,
// with the organization key bundle an owner unlocks it with: the private key
// wrapped under a passphrase as the server keeps it. The owner window's
// browser test opens it, so the page and the agent are checked against each
// other rather than each against itself.
//
// Usage: capture_sealed_thumbnail OUTPUT.json
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/key_fingerprint.h"
#include "base/ordered_json.h"
#include "capture/screenshot.h"
#include "jpeg_reading.h"
#include "synthetic_source.h"

namespace {

constexpr std::string_view kPassphrase = "correct horse battery staple";
// Two monitors of clearly different colours, so that a thumbnail drawn
// mirrored or cut shows in the pixels the page reads back.
const std::vector<std::uint8_t> kLeftColour = {200, 40, 40, 255};
const std::vector<std::uint8_t> kRightColour = {40, 40, 200, 255};

int fail(const std::string& what) {
    std::fprintf(stderr, "capture_sealed_thumbnail: %s\n", what.c_str());
    return 1;
}

// What the server hands the owner window for `public_key`: the private key
// secret-boxed under an Argon2id key from the passphrase.
std::optional<base::OrderedJson> key_bundle(std::span<const std::uint8_t, 32> public_key,
                                            std::span<const std::uint8_t> secret_key) {
    std::array<std::uint8_t, crypto_pwhash_SALTBYTES> salt{};
    std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    std::array<std::uint8_t, crypto_secretbox_KEYBYTES> wrap_key{};
    randombytes_buf(salt.data(), salt.size());
    randombytes_buf(nonce.data(), nonce.size());
    if (crypto_pwhash(wrap_key.data(), wrap_key.size(), kPassphrase.data(), kPassphrase.size(),
                      salt.data(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> wrapped(secret_key.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(wrapped.data(), secret_key.data(), secret_key.size(), nonce.data(),
                          wrap_key.data());
    sodium_memzero(wrap_key.data(), wrap_key.size());
    base::OrderedJson bundle;
    bundle["public_key"] = base::encode_base64(public_key);
    bundle["wrapped_private_key"] = base::encode_base64(wrapped);
    bundle["wrap_nonce"] = base::encode_base64(nonce);
    bundle["kdf_salt"] = base::encode_base64(salt);
    bundle["kdf_opslimit"] = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    bundle["kdf_memlimit"] = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    bundle["key_fingerprint"] = base::key_fingerprint_hex(public_key);
    return bundle;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: capture_sealed_thumbnail OUTPUT.json");
    if (sodium_init() < 0) return fail("libsodium did not start");

    const capture_test::KeyPair organization;
    std::vector<capture::Image> monitors;
    monitors.push_back(capture_test::solid_image(1600, 900, 4, kLeftColour));
    monitors.push_back(capture_test::solid_image(1600, 900, 4, kRightColour));
    capture_test::SyntheticSource source(std::move(monitors));
    const auto shot = capture::capture_screenshot(
        base::DateTime(std::chrono::microseconds(1'765'723'800'000'000)), organization.public_key,
        source);
    if (!shot) return fail("the capture failed: " + shot.error().debug_text());
    const auto thumbnail = organization.open_jpeg(shot->thumbnail);
    if (!thumbnail) return fail("the sealed thumbnail does not open here");

    auto bundle = key_bundle(organization.public_key, organization.secret_key);
    // The same wrapped private key beside another organization's public key:
    // what a server that swapped the key would send.
    const capture_test::KeyPair other;
    auto swapped = key_bundle(organization.public_key, organization.secret_key);
    if (!bundle || !swapped) return fail("the passphrase key could not be derived");
    (*swapped)["public_key"] = base::encode_base64(other.public_key);
    (*swapped)["key_fingerprint"] = base::key_fingerprint_hex(other.public_key);

    base::OrderedJson fixture;
    fixture["passphrase"] = kPassphrase;
    fixture["bundle"] = *bundle;
    fixture["swapped_bundle"] = *swapped;
    fixture["sealed_thumbnail"] = base::encode_base64(shot->thumbnail);
    fixture["width"] = thumbnail->width;
    fixture["height"] = thumbnail->height;
    fixture["left_colour"] = std::vector<int>(kLeftColour.begin(), kLeftColour.begin() + 3);
    fixture["right_colour"] = std::vector<int>(kRightColour.begin(), kRightColour.begin() + 3);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << fixture.dump(2) << '\n';
    out.close();
    if (!out) return fail(std::string("could not write ") + argv[1]);
    return 0;
}
