#include "shell/gtk/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::Json;
namespace bridge = shell::gtk::bridge;

TEST(CommandMessage, ReadsTheCommandAndItsArguments) {
    const auto message =
        bridge::parse_command_message(R"({"id": 7, "cmd": "start_timer", "args": {"task": 12}})");
    ASSERT_TRUE(message) << message.error().user_text();
    EXPECT_EQ(message->cmd, "start_timer");
    EXPECT_EQ(message->args, Json({{"task", 12}}));
}

TEST(CommandMessage, TakesMissingOrNullArgumentsAsAnEmptyObject) {
    for (const char* text :
         {R"({"id": 1, "cmd": "x"})", R"({"id": 1, "cmd": "x", "args": null})"}) {
        const auto message = bridge::parse_command_message(text);
        ASSERT_TRUE(message) << text;
        EXPECT_EQ(message->args, Json::object()) << text;
    }
}

TEST(CommandMessage, RefusesWhatIsNotACommand) {
    for (const char* text : {
             "",
             "not json",
             "[1, 2]",
             R"({"id": 1})",
             R"({"id": 1, "cmd": 5})",
             R"({"id": 1, "cmd": ""})",
             R"({"id": 1, "cmd": "x", "args": [1]})",
             R"({"id": 1, "cmd": "x", "args": "text"})",
             R"({"id": 1, "cmd": "x", "cmd": "y"})",
         }) {
        const auto message = bridge::parse_command_message(text);
        EXPECT_FALSE(message) << text;
        if (!message) {
            EXPECT_TRUE(message.error().user_text().starts_with("invalid command message")) << text;
        }
    }
}

TEST(CommandMessage, IsReadUpToOneMebibyteOfTextAndRefusedPastIt) {
    // A message of exactly `length` bytes, its link padded to fit.
    const auto message_of = [](std::size_t length) {
        const std::string head = R"({"id":1,"cmd":"preview_enrollment","args":{"link":")";
        const std::string tail = R"("}})";
        return head + std::string(length - head.size() - tail.size(), 'x') + tail;
    };
    const auto at_limit = bridge::parse_command_message(message_of(bridge::kMaxMessageBytes));
    ASSERT_TRUE(at_limit) << at_limit.error().user_text();
    EXPECT_EQ(at_limit->cmd, "preview_enrollment");
    for (const std::size_t length : {bridge::kMaxMessageBytes + 1, std::size_t{64} << 20}) {
        const auto refused = bridge::parse_command_message(message_of(length));
        ASSERT_FALSE(refused) << length;
        EXPECT_EQ(refused.error().user_text(), "invalid command message: longer than 1 MiB");
    }
}

TEST(Reply, IsTheOkEnvelopeWithValueOrError) {
    EXPECT_EQ(Json::parse(bridge::reply_text(true, Json{{"a", 1}})),
              Json({{"ok", true}, {"value", {{"a", 1}}}}));
    EXPECT_EQ(Json::parse(bridge::reply_text(true, nullptr)),
              Json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(Json::parse(bridge::reply_text(false, "Command x not found")),
              Json({{"ok", false}, {"error", "Command x not found"}}));
}

TEST(Reply, StaysValidJsonForTextThatIsNotUtf8) {
    const auto text = bridge::reply_text(false, std::string("bad \xff byte"));
    const auto reply = Json::parse(text, nullptr, false);
    ASSERT_FALSE(reply.is_discarded()) << text;
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].is_string());
}

TEST(BridgeTexts, AreTheOnesThePageShows) {
    EXPECT_EQ(bridge::command_not_found("x"), "Command x not found");
    EXPECT_EQ(bridge::event_call_refused(bridge::kListen, "preview"),
              "event.listen not allowed on window \"preview\"");
    EXPECT_EQ(bridge::event_call_refused(bridge::kUnlisten, "preview"),
              "event.unlisten not allowed on window \"preview\"");
}

TEST(ListenArgs, ReadEventAndHandlerWhateverTheTarget) {
    const auto args = bridge::parse_listen_args(
        Json{{"event", "timer-changed"}, {"target", {{"kind", "Any"}}}, {"handler", 42}});
    ASSERT_TRUE(args) << args.error().user_text();
    EXPECT_EQ(args->event, "timer-changed");
    EXPECT_EQ(args->handler, 42);
}

TEST(ListenArgs, RefuseAMissingEventOrAHandlerThatIsNotA32BitInteger) {
    const std::vector<Json> cases = {
        Json{{"handler", 1}},
        Json{{"event", ""}, {"handler", 1}},
        Json{{"event", 3}, {"handler", 1}},
        Json{{"event", "tick"}},
        Json{{"event", "tick"}, {"handler", "1"}},
        Json{{"event", "tick"}, {"handler", 1.5}},
        Json{{"event", "tick"}, {"handler", 2147483648LL}},
        Json{{"event", "tick"}, {"handler", -2147483649LL}},
    };
    for (const auto& args : cases) {
        const auto parsed = bridge::parse_listen_args(args);
        EXPECT_FALSE(parsed) << args.dump();
        if (!parsed) {
            EXPECT_TRUE(parsed.error().user_text().starts_with("invalid args for event.listen"));
        }
    }
    EXPECT_TRUE(bridge::parse_listen_args(Json{{"event", "tick"}, {"handler", -2147483648LL}}));
}

TEST(UnlistenArgs, ReadEventAndEventId) {
    const auto args = bridge::parse_unlisten_args(Json{{"event", "tick"}, {"eventId", 9}});
    ASSERT_TRUE(args) << args.error().user_text();
    EXPECT_EQ(args->event, "tick");
    EXPECT_EQ(args->event_id, 9U);
    for (const auto& bad : {Json{{"event", "tick"}}, Json{{"event", "tick"}, {"eventId", -1}},
                            Json{{"eventId", 9}}}) {
        EXPECT_FALSE(bridge::parse_unlisten_args(bad)) << bad.dump();
    }
}

TEST(BridgeRefusals, AnswerThePageTheExactText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {bridge::parse_command_message(R"([1])").error().user_text(),
         "invalid command message: not an object"},
        {bridge::parse_command_message(R"({"cmd": ""})").error().user_text(),
         "invalid command message: the command name is empty"},
        {bridge::parse_command_message(R"({"cmd": "x", "args": 1})").error().user_text(),
         "invalid command message: args is not an object"},
        {bridge::parse_listen_args(Json{{"event", "tick"}, {"handler", 2147483648LL}})
             .error()
             .user_text(),
         "invalid args for event.listen: handler is out of range"},
        {bridge::parse_unlisten_args(Json{{"event", ""}, {"eventId", 1}}).error().user_text(),
         "invalid args for event.unlisten: the event name is empty"},
        {bridge::BridgeError{bridge::BridgeError::Kind::TooDeep}.user_text(),
         "invalid command message: invalid JSON: nested deeper than 128 levels"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(EventMessage, CarriesEventIdAndPayload) {
    const auto payload =
        Json{{"running", true}, {"seconds", 61}, {"note", "a \"quoted\" </script>"}};
    EXPECT_EQ(Json::parse(bridge::event_message("timer-changed", 3, payload)),
              Json({{"event", "timer-changed"}, {"id", 3}, {"payload", payload}}));
}

TEST(Listeners, AnswerByEventAndGoOnlyByTheirOwnEventAndId) {
    bridge::Listeners listeners;
    listeners.add(1, "tick", 10);
    listeners.add(2, "tick", 11);
    listeners.add(3, "other", 12);

    auto handlers = [&](std::string_view event) {
        std::vector<std::int32_t> out;
        for (const auto& l : listeners.of(event)) out.push_back(l.handler);
        return out;
    };
    EXPECT_EQ(handlers("tick"), (std::vector<std::int32_t>{10, 11}));
    EXPECT_EQ(handlers("other"), (std::vector<std::int32_t>{12}));
    EXPECT_TRUE(handlers("none").empty());

    EXPECT_FALSE(listeners.remove("other", 1)) << "the id belongs to another event";
    EXPECT_TRUE(listeners.remove("tick", 1));
    EXPECT_FALSE(listeners.remove("tick", 1));
    EXPECT_EQ(handlers("tick"), (std::vector<std::int32_t>{11}));
}

}  // namespace
