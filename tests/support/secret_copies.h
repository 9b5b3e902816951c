#pragma once
// For the tests that count the copies of a secret left in this process: the
// fake server as a program of its own (so that what it receives is not
// counted), secrets kept masked by the test, and a scan of the process's
// whole readable memory through /proc/self/mem.
#include <sys/types.h>

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/secret_buffer.h"

namespace support {

// The fake server program, scripted over its control port.
class ServerProcess {
  public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Scripts the lasting answer to that method and path.
    bool answer(const std::string& method, const std::string& path, int status,
                const std::string& body);
    // The same for a body that holds a secret: it travels to the program as
    // Base64, so that scripting it leaves no plain copy in this process, and
    // comes back in pieces of 8 bytes, each a TLS record of its own, so that
    // no buffer of the client's transport holds the secret whole.
    bool answer(const std::string& method, const std::string& path, int status,
                const base::SecretBuffer& secret_body);

    // Empty when the program did not start.
    std::string origin;
    std::string control;
    std::string ca_pem;

  private:
    bool post_answer(const nlohmann::json& call) const;

    pid_t pid_ = -1;
    int input_ = -1;
};

// A secret of `prefix` and 32 random hexadecimal digits, masked: the test's
// own copy never matches what the scan looks for.
[[nodiscard]] std::string masked_secret(const std::string& prefix);

// Appends the unmasked secret to `out` byte by byte, so that no other buffer
// holds it on the way.
void append_unmasked(base::SecretBuffer& out, const std::string& masked);

// How many times the end of the unmasked secret occurs in this process's
// readable memory. Only the end is looked for: the allocator writes its own
// links over the first 16 bytes of a freed block, and a copy that was freed
// unwiped must still be found.
[[nodiscard]] std::size_t copies_in_memory(const std::string& masked);

}  // namespace support
