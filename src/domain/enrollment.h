#pragma once
// Which server and organization this computer belongs to, and the settings
// the server last gave it: written by enrolling, kept by the store, read by
// every layer that talks to the server or shows the connection.
#include <array>
#include <cstdint>
#include <string>

namespace domain {

struct Enrollment {
    std::string server_url;  // an https origin, without a trailing "/"
    std::string device_id;   // lower-case hyphenated UUID
    std::string organization_name;
    std::string member_name;
    std::array<std::uint8_t, 32> public_key{};
    std::string capture_template;
    std::uint32_t idle_minutes = 0;
    bool track_app_usage = false;
};

// The enrollment a request to the server was made for: the server and the
// device of the client that asked. A re-enrollment may finish while a
// request is under way; its answer then belongs to an enrollment that is
// gone, and must not be applied to the new one.
struct EnrollmentAskedFor {
    std::string server;
    std::string device_id;
};

[[nodiscard]] inline bool is_enrollment_asked_for(const EnrollmentAskedFor& asked,
                                                  const Enrollment& enrollment) {
    return enrollment.device_id == asked.device_id && enrollment.server_url == asked.server;
}

}  // namespace domain
