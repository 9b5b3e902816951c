// What the owner window opens, made with the agent's own code: a new
// organisation key wrapped under a passphrase as the server hands it to the
// owner window, and a screenshot taken by the capture code from a picture
// of known colours and sealed to that key. The end-to-end suite serves both
// from the fake server, so the page opens a thumbnail that this agent's C++
// sealed, not one a JavaScript test made.
//
// Usage: halyx-owner-fixture PASSPHRASE
// Prints one JSON line:
//   {"key_bundle": {"public_key", "wrapped_private_key", "wrap_nonce",
//                   "kdf_salt", "kdf_opslimit", "kdf_memlimit",
//                   "key_fingerprint"},
//    "thumbnail": "<the sealed thumbnail JPEG, Base64>",
//    "thumbnail_width", "thumbnail_height", "captured_at"}
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/key_fingerprint.h"
#include "base/secret_buffer.h"
#include "base/time.h"
#include "capture/screenshot.h"

namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 800;

// One monitor showing a picture no blank canvas could pass for: a red to
// blue gradient from left to right over a green one from top to bottom.
class PictureSource final : public capture::MonitorSource {
  public:
    std::expected<std::vector<capture::Monitor>, capture::MonitorError> list_monitors() override {
        return std::vector<capture::Monitor>{{"fixture", 0, 0, kWidth, kHeight}};
    }

    std::expected<capture::Image, capture::MonitorError> capture(
        const capture::Monitor& monitor) override {
        capture::Image image(monitor.width, monitor.height, 4);
        for (std::uint32_t y = 0; y < monitor.height; ++y) {
            std::uint8_t* row = image.row(y);
            for (std::uint32_t x = 0; x < monitor.width; ++x) {
                row[x * 4 + 0] = static_cast<std::uint8_t>(255 * x / monitor.width);
                row[x * 4 + 1] = static_cast<std::uint8_t>(255 * y / monitor.height);
                row[x * 4 + 2] = static_cast<std::uint8_t>(255 - 255 * x / monitor.width);
                row[x * 4 + 3] = 255;
            }
        }
        return image;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || sodium_init() < 0) {
        std::cerr << "usage: halyx-owner-fixture PASSPHRASE\n";
        return 2;
    }
    const std::string_view passphrase = argv[1];

    std::array<std::uint8_t, crypto_box_PUBLICKEYBYTES> public_key{};
    base::SecretBuffer private_key;
    private_key.resize(crypto_box_SECRETKEYBYTES);
    crypto_box_keypair(public_key.data(), private_key.data());

    // The owner window derives the wrapping key with Argon2id at the limits
    // the bundle names, and opens the private key with secretbox.
    std::array<std::uint8_t, crypto_pwhash_SALTBYTES> salt{};
    randombytes_buf(salt.data(), salt.size());
    const unsigned long long opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const std::size_t memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    base::SecretBuffer wrap_key;
    wrap_key.resize(crypto_secretbox_KEYBYTES);
    if (crypto_pwhash(wrap_key.data(), wrap_key.size(), passphrase.data(), passphrase.size(),
                      salt.data(), opslimit, memlimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        std::cerr << "halyx-owner-fixture: Argon2id ran out of memory\n";
        return 1;
    }
    std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    std::vector<std::uint8_t> wrapped(private_key.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(wrapped.data(), private_key.data(), private_key.size(), nonce.data(),
                          wrap_key.data());

    const auto captured_at =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    PictureSource source;
    auto shot = capture::capture_screenshot(captured_at, public_key, source);
    if (!shot) {
        std::cerr << "halyx-owner-fixture: the capture failed\n";
        return 1;
    }
    // The size the page must draw: one monitor within the monitor bound is
    // the whole composite.
    const auto picture = source.capture(source.list_monitors()->front());
    const capture::Image plain_thumbnail = capture::thumbnail(capture::without_alpha(*picture));

    nlohmann::json out = {
        {"key_bundle",
         {{"public_key", base::encode_base64(public_key)},
          {"wrapped_private_key", base::encode_base64(wrapped)},
          {"wrap_nonce", base::encode_base64(nonce)},
          {"kdf_salt", base::encode_base64(salt)},
          {"kdf_opslimit", opslimit},
          {"kdf_memlimit", memlimit},
          {"key_fingerprint", base::key_fingerprint_hex(public_key)}}},
        {"thumbnail", base::encode_base64(shot->thumbnail)},
        {"thumbnail_width", plain_thumbnail.width()},
        {"thumbnail_height", plain_thumbnail.height()},
        {"captured_at", base::to_millis(captured_at)},
    };
    std::cout << out.dump() << std::endl;
    return 0;
}
