#pragma once
// A writer of one compact JSON object whose members come out in the order
// they are written. nlohmann's objects sort their keys, and the block forms
// fix the order of their members, so these answers are written as text.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plan {

class ObjectWriter {
public:
    // Opens the object at the end of out.
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

    // Starts a member: a comma unless it is the first, the key and a colon.
    // The caller then writes the value to out().
    std::string& member(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;  // keys are fixed ASCII names of ours
        out_ += "\":";
        return out_;
    }

    void close() { out_ += '}'; }
    [[nodiscard]] std::string& out() { return out_; }

private:
    std::string& out_;
    bool first_ = true;
};

// A JSON string of the text. Invalid UTF-8 cannot come from a parsed
// document; should it appear anyway it is replaced rather than failing.
inline void write_json_string(std::string& out, std::string_view text) {
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace plan
