#pragma once
// A minisign key made for one test run with the real minisign command, and
// signatures made with it.
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace updates_test {

class SigningKey {
  public:
    SigningKey();
    // The public key line (Base64), as the build setting holds it.
    [[nodiscard]] const std::string& public_key() const { return public_key_; }
    // The whole public-key file (comment line and key line) as Base64, the
    // form update servers publish.
    [[nodiscard]] std::string public_key_file_base64() const;
    // The whole signature file of `data`, with this trusted comment; legacy
    // makes the "Ed" form, otherwise the prehashed "ED" form.
    [[nodiscard]] std::string sign(const std::string& data, const std::string& trusted_comment,
                                   bool legacy = false) const;

  private:
    support::TempDir dir_;
    std::string public_key_;
};

// A whole signature (or any) file as Base64, the form such servers publish.
[[nodiscard]] std::string base64_of(const std::string& file);

[[nodiscard]] std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& data);

}  // namespace updates_test
