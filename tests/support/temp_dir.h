#pragma once
#include <filesystem>
#include <string>

namespace support {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& p) const {
        return path_ / p;
    }

  private:
    std::filesystem::path path_;
};

// The whole text of a file; empty when it cannot be read.
[[nodiscard]] std::string read_text(const std::filesystem::path& file);

// Writes the file with exactly `text`, creating the folders on the way.
void write_text(const std::filesystem::path& file, const std::string& text);

}  // namespace support
