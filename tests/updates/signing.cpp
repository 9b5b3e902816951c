#include "signing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "base/base64.h"

namespace updates_test {
namespace {

// Runs a program with these arguments (no shell) and waits for it.
int run(std::vector<std::string> arguments) {
    const pid_t child = fork();
    if (child == 0) {
        // minisign tells where it put the keys; the test output needs none of it.
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string base64_of(const std::string& file) {
    return base::encode_base64({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
}

std::string SigningKey::public_key_file_base64() const {
    return base64_of(read_file(dir_ / "key.pub"));
}

SigningKey::SigningKey() {
    const auto pub = dir_ / "key.pub";
    const auto sec = dir_ / "key.sec";
    EXPECT_EQ(run({"minisign", "-G", "-W", "-q", "-p", pub, "-s", sec}), 0);
    std::istringstream lines(read_file(pub));
    std::getline(lines, public_key_);  // the untrusted comment
    std::getline(lines, public_key_);
}

std::string SigningKey::sign(const std::string& data, const std::string& trusted_comment,
                             bool legacy) const {
    const auto file = dir_ / "package";
    const auto signature = dir_ / "package.minisig";
    write_file(file, data);
    std::vector<std::string> arguments = {"minisign", "-S", "-W", "-q",      "-s", dir_ / "key.sec",
                                          "-m",       file, "-x", signature, "-t", trusted_comment};
    if (legacy) arguments.emplace_back("-l");
    EXPECT_EQ(run(arguments), 0);
    return read_file(signature);
}

}  // namespace updates_test
