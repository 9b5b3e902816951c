#include "support/secret_copies.h"

#include <fcntl.h>
#include <httplib.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/base64.h"

extern char** environ;

namespace support {

namespace {

using nlohmann::json;

constexpr unsigned char kMask = 0x5A;

}  // namespace

ServerProcess::ServerProcess() {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    char program[] = HALYX_FAKE_SERVER_BINARY;
    char* argv[] = {program, nullptr};
    const bool started = posix_spawn(&pid_, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    if (!started) {
        pid_ = -1;
        close(from_child[0]);
        return;
    }
    // One JSON line: origin, control, ca_pem.
    std::string line;
    char c = 0;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(from_child[0]);
    const auto hello = json::parse(line, nullptr, false);
    if (!hello.is_object()) return;
    origin = hello.value("origin", "");
    control = hello.value("control", "");
    ca_pem = hello.value("ca_pem", "");
}

ServerProcess::~ServerProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

bool ServerProcess::answer(const std::string& method, const std::string& path, int status,
                           const std::string& body) {
    return post_answer(
        json{{"method", method}, {"path", path}, {"status", status}, {"body", body}});
}

bool ServerProcess::answer(const std::string& method, const std::string& path, int status,
                           const base::SecretBuffer& secret_body) {
    return post_answer(json{{"method", method},
                            {"path", path},
                            {"status", status},
                            {"body_base64", base::encode_base64(secret_body.bytes())},
                            {"piece_bytes", 8}});
}

bool ServerProcess::post_answer(const nlohmann::json& call) const {
    httplib::Client client(control);
    const auto result = client.Post("/answer", call.dump(), "application/json");
    return result && result->status == 204;
}

std::string masked_secret(const std::string& prefix) {
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    std::string plain = prefix;
    for (const unsigned char b : random) {
        plain.push_back("0123456789abcdef"[b >> 4]);
        plain.push_back("0123456789abcdef"[b & 15]);
    }
    std::string masked;
    for (const char c : plain) masked.push_back(static_cast<char>(c ^ kMask));
    sodium_memzero(plain.data(), plain.size());
    return masked;
}

void append_unmasked(base::SecretBuffer& out, const std::string& masked) {
    for (const char c : masked) {
        const char plain = static_cast<char>(c ^ kMask);
        out.append(std::string_view(&plain, 1));
    }
}

// Read a chunk at a time into one buffer that is itself left out. Regions
// too large to be the heap (a sanitizer's shadow) are left out too; what
// cannot be read (guard pages, [vvar]) is skipped.
std::size_t copies_in_memory(const std::string& whole) {
    const std::string masked = whole.substr(whole.size() - 24);
    constexpr std::size_t kChunk = 1u << 20;
    // A mapping of its own, so that leaving it out leaves nothing else out.
    const std::size_t capacity = kChunk + masked.size();
    void* mapped =
        mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return 0;
    auto* buffer = static_cast<unsigned char*>(mapped);
    const auto own_start = reinterpret_cast<std::uint64_t>(buffer);
    const auto own_end = own_start + capacity;

    struct Region {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Region> regions;
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range;
            std::string perms;
            fields >> range >> perms;
            if (perms.empty() || perms[0] != 'r' || line.find("[vvar") != std::string::npos)
                continue;
            const auto dash = range.find('-');
            const Region region{std::stoull(range.substr(0, dash), nullptr, 16),
                                std::stoull(range.substr(dash + 1), nullptr, 16)};
            if (region.end - region.start <= (1ULL << 30)) regions.push_back(region);
        }
    }
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) return 0;
    std::size_t found = 0;
    for (const auto& region : regions) {
        // Chunks overlap by the needle's length less one, so that a copy
        // across a chunk's end is seen once, in the chunk it starts in.
        std::uint64_t at = region.start;
        while (at < region.end) {
            if (at >= own_start && at < own_end) {
                at = own_end;
                continue;
            }
            std::uint64_t end = std::min<std::uint64_t>(region.end, at + capacity);
            if (at < own_start && end > own_start) end = own_start;
            const std::uint64_t next = std::min<std::uint64_t>(end, at + kChunk);
            const ssize_t got = pread(mem, buffer, end - at, static_cast<off_t>(at));
            if (got > 0) {
                const auto size = static_cast<std::size_t>(got);
                const auto starts = static_cast<std::size_t>(next - at);
                for (std::size_t i = 0; i < starts && i + masked.size() <= size; ++i) {
                    bool same = true;
                    for (std::size_t k = 0; k < masked.size() && same; ++k)
                        same = buffer[i + k] == static_cast<unsigned char>(masked[k] ^ kMask);
                    if (same) ++found;
                }
            }
            at = next;
        }
    }
    munmap(mapped, capacity);
    close(mem);
    return found;
}

}  // namespace support
