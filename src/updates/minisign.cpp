#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/base64.h"

namespace updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool names_version(std::string_view comment, std::string_view version, bool& any_version) {
    constexpr std::string_view kField = "version:";
    while (!comment.empty()) {
        const std::size_t end = comment.find_first_of(" \t");
        const std::string_view field = comment.substr(0, end);
        if (field.starts_with(kField)) {
            any_version = true;
            if (field.substr(kField.size()) == version) return true;
        }
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return false;
}

// A whole file given as Base64 (the form in which a file is carried in a
// one-line setting or a JSON text): its text, when it starts as minisign's
// files do. None when the text is no such Base64.
std::optional<std::string> decoded_file(std::string_view base64) {
    const auto bytes = base::decode_base64_strict(base64);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!text.starts_with(kUntrustedPrefix)) return std::nullopt;
    return text;
}

std::expected<MinisignKey, SignatureProblem> parse_key_line(std::string_view base64) {
    const auto bytes = base::decode_base64_strict(base64);
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::unexpected(SignatureProblem::BadKey);
    }
    MinisignKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.public_key.begin());
    return key;
}

std::expected<void, SignatureProblem> verify_signature_file(std::span<const std::uint8_t> data,
                                                            std::string_view signature_file,
                                                            const MinisignKey& key,
                                                            std::string_view version) {
    const auto lines = minisign_lines(signature_file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return std::unexpected(SignatureProblem::Malformed);
    }
    const auto signature = base::decode_base64_strict(lines[1]);
    const auto global = base::decode_base64_strict(lines[3]);
    if (!signature || signature->size() != 74 || !global || global->size() != 64) {
        return std::unexpected(SignatureProblem::Malformed);
    }
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy) return std::unexpected(SignatureProblem::UnsupportedForm);
    if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
        return std::unexpected(SignatureProblem::OtherKey);
    }
    const std::uint8_t* detached = signature->data() + 10;

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> message = data;
    if (prehashed) {
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        message = digest;
    }
    if (crypto_sign_verify_detached(detached, message.data(), message.size(),
                                    key.public_key.data()) != 0) {
        return std::unexpected(SignatureProblem::Invalid);
    }
    const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
    std::vector<std::uint8_t> covered(detached, detached + 64);
    covered.insert(covered.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(),
                                    key.public_key.data()) != 0) {
        return std::unexpected(SignatureProblem::Invalid);
    }
    bool any_version = false;
    if (!names_version(comment, version, any_version)) {
        return std::unexpected(any_version ? SignatureProblem::OtherVersion
                                           : SignatureProblem::NoVersion);
    }
    return {};
}

}  // namespace

std::vector<std::string_view> minisign_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view debug_text(SignatureProblem problem) {
    switch (problem) {
        case SignatureProblem::BadKey:
            return "bad_key";
        case SignatureProblem::Malformed:
            return "malformed";
        case SignatureProblem::UnsupportedForm:
            return "unsupported_form";
        case SignatureProblem::OtherKey:
            return "other_key";
        case SignatureProblem::Invalid:
            return "invalid";
        case SignatureProblem::NoVersion:
            return "no_version";
        case SignatureProblem::OtherVersion:
            return "other_version";
    }
    return "invalid";
}

std::expected<MinisignKey, SignatureProblem> parse_minisign_key(std::string_view base64) {
    // The whole file, Base64 again: its key line is the second of two.
    if (const auto file = decoded_file(base64)) {
        const auto lines = minisign_lines(*file);
        if (lines.size() != 2) return std::unexpected(SignatureProblem::BadKey);
        return parse_key_line(lines[1]);
    }
    return parse_key_line(base64);
}

std::expected<void, SignatureProblem> verify_minisign(std::span<const std::uint8_t> data,
                                                      std::string_view signature_file,
                                                      const MinisignKey& key,
                                                      std::string_view version) {
    if (signature_file.starts_with(kUntrustedPrefix)) {
        return verify_signature_file(data, signature_file, key, version);
    }
    const auto file = decoded_file(signature_file);
    if (!file) return std::unexpected(SignatureProblem::Malformed);
    return verify_signature_file(data, *file, key, version);
}

}  // namespace updates
