// The fake organization server as a program of its own, for the end-to-end
// suite that drives the real agent: HTTPS for the agent, and a plain HTTP
// control port on 127.0.0.1 for the suite to script answers and read what
// the agent sent.
//
// On start it prints one JSON line to standard output:
//   {"origin": "https://127.0.0.1:<port>", "control": "http://127.0.0.1:<port>",
//    "ca_pem": "<the server's certificate>"}
// and runs until its standard input closes.
//
// Control calls:
//   POST   /answer    {"method", "path", "status", "body", "content_type",
//                      "once", "prefix", "delay_ms", "body_base64",
//                      "piece_bytes"}: script an answer ("prefix": for every
//                      path that starts with "path"; "body_base64": a binary
//                      body, in place of "body"; "piece_bytes": the body sent
//                      in writes of that size)
//   GET    /requests  every recorded request: [{"method", "target", "path",
//                      "headers": {...}, "body"}]
//   DELETE /requests  forget them
#include <httplib.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "base/base64.h"
#include "support/fake_server.h"

namespace {

using nlohmann::json;

json requests_json(const support::FakeServer& server) {
    json list = json::array();
    for (const auto& request : server.requests()) {
        json headers = json::object();
        for (const auto& [name, value] : request.headers) headers[name] = value;
        list.push_back({{"method", request.method},
                        {"target", request.target},
                        {"path", request.path},
                        {"headers", headers},
                        {"body", request.body}});
    }
    return list;
}

void script_answer(support::FakeServer& server, const json& call) {
    support::ScriptedAnswer answer;
    answer.status = call.value("status", 200);
    answer.body = call.value("body", std::string());
    // JSON text cannot carry arbitrary bytes (sealed images): they come as
    // Base64.
    if (call.contains("body_base64")) {
        const auto bytes = base::decode_base64_strict(call.at("body_base64").get<std::string>());
        if (!bytes) throw std::invalid_argument("body_base64 is not Base64");
        answer.body.assign(bytes->begin(), bytes->end());
    }
    answer.content_type = call.value("content_type", std::string("application/json"));
    answer.delay = std::chrono::milliseconds(call.value("delay_ms", 0));
    answer.piece_bytes = call.value("piece_bytes", std::size_t{0});
    const std::string method = call.at("method").get<std::string>();
    const std::string path = call.at("path").get<std::string>();
    if (call.value("prefix", false)) {
        server.answer_prefix(method, path, std::move(answer));
    } else if (call.value("once", false)) {
        server.answer_once(method, path, std::move(answer));
    } else {
        server.answer(method, path, std::move(answer));
    }
}

}  // namespace

int main() {
    support::FakeServer server;
    httplib::Server control;
    control.Post("/answer", [&](const httplib::Request& request, httplib::Response& response) {
        try {
            script_answer(server, json::parse(request.body));
            response.status = 204;
        } catch (const std::exception& error) {
            response.status = 400;
            response.set_content(error.what(), "text/plain");
        }
    });
    control.Get("/requests", [&](const httplib::Request&, httplib::Response& response) {
        // Bodies may be binary (screenshots): invalid UTF-8 is replaced.
        response.set_content(
            requests_json(server).dump(-1, ' ', false, json::error_handler_t::replace),
            "application/json");
    });
    control.Delete("/requests", [&](const httplib::Request&, httplib::Response& response) {
        server.clear_requests();
        response.status = 204;
    });
    const int control_port = control.bind_to_any_port("127.0.0.1");
    if (control_port <= 0) return 1;
    std::thread control_thread([&] { control.listen_after_bind(); });

    std::cout << json{{"origin", server.origin()},
                      {"control", "http://127.0.0.1:" + std::to_string(control_port)},
                      {"ca_pem", server.ca_pem()}}
                     .dump()
              << std::endl;

    // Ends with the suite: when its end of our standard input closes.
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    control.stop();
    control_thread.join();
    return 0;
}
