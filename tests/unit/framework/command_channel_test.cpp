/*
 * Tests the command channel through TestApplication. answer_command_request takes raw request text
 * and a caller and answers with a JSON object holding either result or error. The request is
 * decoded and the channel key is checked. Access is decided before the component is looked up,
 * then the command is dispatched. ChannelFixture registers recorders that all append to one shared
 * call list and installs a fixed key, so each test can check the answer and whether any component
 * was reached. The last tests call decode_command_request and command_is_allowed directly.
 */
#include "framework/command_channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/application_state.hpp"
#include "framework/testing.hpp"
#include "manifest/permission_manifests.hpp"

namespace {

using framework::ChannelKey;
using framework::CommandCaller;
using framework::ResolvedCommand;
using Json = nlohmann::json;

// One recorded dispatch: the command name and the arguments as they reached the component.
struct Call {
  std::string command;
  Json arguments;
};

// A component that records every command that reaches it and echoes the arguments.
class RecordingComponent final : public framework::Component {
 public:
  // calls is shared, so every recorder in one fixture appends to the same list.
  RecordingComponent(std::string name, std::shared_ptr<std::vector<Call>> calls)
      : name_(std::move(name)), calls_(std::move(calls)) {}
  std::string_view registry_name() const override { return name_; }
  framework::CommandReply run_command(std::string_view command, const Json& arguments) override {
    calls_->push_back({std::string(command), arguments});
    // "fail" returns an error value and "throw" raises; the channel answers the two differently
    // (see ComponentFailuresBecomeErrorAnswers).
    if (command == "fail") return std::unexpected("it failed");
    if (command == "throw") throw std::runtime_error("thrown");
    // The result wraps the arguments, so an answer of {echo: args} shows exactly which arguments
    // arrived.
    return Json{{"echo", arguments}};
  }

 private:
  std::string name_;
  std::shared_ptr<std::vector<Call>> calls_;
};

constexpr ChannelKey test_key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
// The text form of test_key, as lower-case hex in byte order, which is what ChannelKeyText checks
// and what valid requests carry.
constexpr const char* test_key_text = "00112233445566778899aabbccddeeff";

// The three fields are matched against the three lists of an access rule; CommandAccess changes
// them one at a time to show each must match.
const CommandCaller main_caller{"main", "main", "http://localhost:47801"};

// Puts "*" in all three lists, which matches any caller: main_caller and {"second", "x", "y"} are
// both allowed by it.
ResolvedCommand everywhere() { return {{"*"}, {"*"}, {"*"}}; }

// An application whose components are recorders under `names`, with `authority`.
class ChannelFixture {
 public:
  // calls must exist before app_ is built, because recorders(names) hands it to each recorder;
  // this works because calls is declared above app_.
  ChannelFixture(framework::AccessAuthority authority, const std::vector<std::string>& names)
      : calls(std::make_shared<std::vector<Call>>()), app_(manifest_with(std::move(authority)), recorders(names)) {
    // Overwrites the application's key with test_key, so requests carrying test_key_text
    // authenticate.
    app_.handle().state().channel_key = test_key;
  }

  Json ask(std::string_view request, const CommandCaller& caller = main_caller) {
    // The channel answers with text; parsing it lets the tests compare whole JSON values.
    return Json::parse(framework::answer_command_request(app_.handle(), request, caller));
  }

  std::shared_ptr<std::vector<Call>> calls;

 private:
  static framework::ApplicationManifest manifest_with(framework::AccessAuthority authority) {
    framework::ApplicationManifest manifest;
    manifest.access_authority = std::move(authority);
    return manifest;
  }
  std::vector<std::unique_ptr<framework::Component>> recorders(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<framework::Component>> list;
    for (const auto& name : names) list.push_back(std::make_unique<RecordingComponent>(name, calls));
    return list;
  }
  framework::testing::TestApplication app_;
};

// Keys of allowed_commands are "<target>|<command>", and each key holds a list of rules.
framework::AccessAuthority granting(const std::string& key) {
  framework::AccessAuthority authority;
  authority.rules.allowed_commands[key].push_back(everywhere());
  return authority;
}

std::string request(const Json& body) { return body.dump(); }

// The default args is an empty object, which is also what a request without args reaches the
// component with.
Json valid_request(Json args = Json::object()) {
  return Json{{"key", test_key_text}, {"component", "recorder"}, {"command", "echo"}, {"args", std::move(args)}};
}

// Wraps the number 1 in depth arrays, for example nested_arrays(3) is [[[1]]], so the array
// nesting is exactly depth.
Json nested_arrays(std::size_t depth) {
  Json value = 1;
  for (std::size_t i = 0; i < depth; ++i) value = Json::array({value});
  return value;
}

TEST(ChannelKeyText, IsLowerCaseHexInByteOrder) { EXPECT_EQ(framework::channel_key_text(test_key), test_key_text); }

TEST(CommandChannel, AnAllowedCommandReachesItsComponent) {
  ChannelFixture channel(granting("recorder|echo"), {"recorder"});
  Json answer = channel.ask(request(valid_request({{"a", 1}})));
  EXPECT_EQ(answer, (Json{{"result", {{"echo", {{"a", 1}}}}}}));
  ASSERT_EQ(channel.calls->size(), 1u);
  EXPECT_EQ(channel.calls->at(0).command, "echo");

  Json without_args = valid_request();
  without_args.erase("args");
  EXPECT_EQ(channel.ask(request(without_args)), (Json{{"result", {{"echo", Json::object()}}}}));
}

TEST(CommandChannel, ComponentFailuresBecomeErrorAnswers) {
  framework::AccessAuthority authority = granting("recorder|fail");
  authority.rules.allowed_commands["recorder|throw"].push_back(everywhere());
  ChannelFixture channel(std::move(authority), {"recorder"});
  Json failing = valid_request();
  failing["command"] = "fail";
  EXPECT_EQ(channel.ask(request(failing)), (Json{{"error", "it failed"}}));
  failing["command"] = "throw";
  // A thrown exception does not pass its text on: the answer carries the fixed "command failed"
  // instead of "thrown".
  EXPECT_EQ(channel.ask(request(failing)), (Json{{"error", "command failed"}}));
}

TEST(CommandChannel, AllowedButUnservedTargetsAreUnknown) {
  framework::AccessAuthority authority = granting("absent|echo");
  authority.rules.allowed_commands["core:window|title"].push_back(everywhere());
  ChannelFixture channel(std::move(authority), {"recorder"});
  Json absent = valid_request();
  absent["component"] = "absent";
  // Being allowed is not enough: no component named absent exists and no built-in group is served,
  // so both requests answer unknown command, naming the target and command joined by a dot.
  EXPECT_EQ(channel.ask(request(absent)), (Json{{"error", "unknown command: absent.echo"}}));
  Json group = Json{{"key", test_key_text}, {"group", "core:window"}, {"command", "title"}};
  EXPECT_EQ(channel.ask(request(group)), (Json{{"error", "unknown command: core:window.title"}}));
  EXPECT_TRUE(channel.calls->empty());
}

// Every malformed, unauthenticated or out-of-bounds request gets an error answer and
// never reaches the component, even though the command itself is allowed.
TEST(CommandChannel, BadRequestsGetErrorsAndCallNothing) {
  auto with = [](const char* member, Json value) {
    Json body = valid_request();
    body[member] = std::move(value);
    return request(body);
  };
  auto without = [](const char* member) {
    Json body = valid_request();
    body.erase(member);
    return request(body);
  };
  // The text value alone is max_request_bytes long, so the whole request, with its key, names and
  // quotes, is over the limit.
  std::string huge = request(valid_request({{"text", std::string(framework::max_request_bytes, 'x')}}));
  // Inserts a member just after the opening brace whose string holds the two bytes \xff\xfe; the
  // rest of the request stays the valid one.
  std::string invalid_utf8 = request(valid_request()).replace(1, 0, "\"x\":\"\xff\xfe\",");

  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // A too-deep request is the request object (1), then args (2), then max_request_nesting - 1
  // arrays, which gives max_request_nesting + 1. The "deep garbage" case would not parse either,
  // yet gets the depth error, so depth is checked before parsing. A key that is not a string
  // counts as a wrong key, not as a malformed request.
  const Case cases[] = {
      {"empty text", "", "malformed request"},
      {"not json", "open the door", "malformed request"},
      {"truncated", request(valid_request()).substr(0, 20), "malformed request"},
      {"trailing text", request(valid_request()) + " x", "malformed request"},
      {"NUL then text", request(valid_request()) + std::string("\0x", 2), "malformed request"},
      {"NUL then nothing", request(valid_request()) + std::string(1, '\0'), "malformed request"},
      {"array", "[]", "malformed request"},
      {"number", "42", "malformed request"},
      {"null", "null", "malformed request"},
      {"string", "\"hello\"", "malformed request"},
      {"invalid UTF-8", invalid_utf8, "malformed request"},
      {"missing key", without("key"), "missing channel key"},
      {"wrong key", with("key", "00112233445566778899aabbccddeefe"), "wrong channel key"},
      {"short key", with("key", std::string(test_key_text).substr(0, 30)), "wrong channel key"},
      {"long key", with("key", std::string(test_key_text) + "00"), "wrong channel key"},
      {"upper-case key", with("key", "00112233445566778899AABBCCDDEEFF"), "wrong channel key"},
      {"numeric key", with("key", 1234), "wrong channel key"},
      {"null key", with("key", nullptr), "wrong channel key"},
      {"missing command", without("command"), "malformed request"},
      {"missing target", without("component"), "malformed request"},
      {"both targets", with("group", "core:window"), "malformed request"},
      {"unknown member", with("window", "main"), "malformed request"},
      {"numeric command", with("command", 7), "malformed request"},
      {"empty command", with("command", ""), "malformed request"},
      {"command with hyphen", with("command", "ec-ho"), "malformed request"},
      {"upper-case command", with("command", "Echo"), "malformed request"},
      {"long command", with("command", std::string(framework::max_name_bytes + 1, 'e')), "malformed request"},
      {"component with colon", with("component", "core:window"), "malformed request"},
      {"component with space", with("component", "re corder"), "malformed request"},
      {"array component", with("component", Json::array({"recorder"})), "malformed request"},
      {"array args", with("args", Json::array({1})), "malformed request"},
      {"string args", with("args", "a"), "malformed request"},
      {"null args", with("args", nullptr), "malformed request"},
      {"too deep args", with("args", Json{{"a", nested_arrays(framework::max_request_nesting - 1)}}),
       "request nested too deeply"},
      {"deep garbage", std::string(100000, '['), "request nested too deeply"},
      {"huge args", huge, "request too large"},
  };
  // One fixture serves every case, so the single empty check at the end covers them all.
  ChannelFixture channel(granting("recorder|echo"), {"recorder"});
  for (const auto& [name, text, error] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(channel.ask(text), (Json{{"error", error}}));
  }
  EXPECT_TRUE(channel.calls->empty());
}

TEST(CommandChannel, GroupNamesMustBeBuiltInGroups) {
  // Only "core:" followed by a lower-case built-in group name decodes; a bare "core:", no prefix,
  // upper case, a hyphen or another prefix is malformed.
  for (const char* group : {"core", "core:", "window", "core:Window", "core:win-dow", "plugin:core"}) {
    SCOPED_TRACE(group);
    auto decoded = framework::decode_command_request(
        request(Json{{"key", test_key_text}, {"group", group}, {"command", "title"}}), test_key);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().display_text(), "malformed request");
  }
  auto decoded = framework::decode_command_request(
      request(Json{{"key", test_key_text}, {"group", "core:window"}, {"command", "title"}}), test_key);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->target, "core:window");
  // A group request without args decodes with an empty object as its arguments, the same default
  // components get.
  EXPECT_EQ(decoded->arguments, Json::object());
}

TEST(CommandChannel, BoundsAreInclusive) {
  ChannelFixture channel(granting("recorder|echo"), {"recorder"});
  // The request object is level 1 and "args" level 2, so this reaches the limit exactly.
  Json deepest = valid_request({{"a", nested_arrays(framework::max_request_nesting - 2)}});
  EXPECT_TRUE(channel.ask(request(deepest)).contains("result"));

  // Brackets inside strings are text, not nesting.
  Json bracket_text = valid_request({{"text", std::string(1000, '[') + "\\\"{"}});
  EXPECT_TRUE(channel.ask(request(bracket_text)).contains("result"));

  std::string largest = request(valid_request({{"text", ""}}));
  // The "text" key and its quotes are 8 characters, so the padding lands inside the empty string
  // and makes the whole request exactly max_request_bytes long.
  largest.insert(largest.find("\"text\":\"") + 8, framework::max_request_bytes - largest.size(), 'x');
  ASSERT_EQ(largest.size(), framework::max_request_bytes);
  EXPECT_TRUE(channel.ask(largest).contains("result"));
  // All three boundary requests, at the nesting limit, with brackets in text and at the size
  // limit, were dispatched.
  EXPECT_EQ(channel.calls->size(), 3u);
}

TEST(CommandChannel, EveryCommandOfEveryManifestIsRefusedWithoutACall) {
  // Uses the program's real authority with main_caller; every command the manifests list, allowed
  // or denied, must be refused before any recorder is called.
  ChannelFixture channel(oltrevan::manifest::build_access_authority(),
                         {"single-instance", "window-state", "opener", "updater", "dialog", "process"});
  std::size_t asked = 0;
  for (const auto& [key, manifest] : oltrevan::manifest::build_permission_manifests()) {
    for (const auto& [id, entry] : manifest.permissions) {
      for (const auto* commands : {&entry.commands_allowed, &entry.commands_denied}) {
        for (const auto& command : *commands) {
          // Keys starting with "core:" go in "group" and the others in "component", the same split
          // that decode_command_request enforces.
          Json body{{"key", test_key_text},
                    {key.starts_with("core:") ? "group" : "component", key},
                    {"command", command},
                    {"args", {{"url", "https://example.com/"}}}};
          EXPECT_EQ(channel.ask(request(body)), (Json{{"error", "not allowed: " + key + "." + command}}));
          ++asked;
        }
      }
    }
  }
  // The count follows the manifests, so adding or removing a command there changes this number.
  EXPECT_EQ(asked, 378u);  // one per one-command entry
  EXPECT_TRUE(channel.calls->empty());
}

TEST(CommandChannel, UnknownNamesAreRefusedLikeKnownOnes) {
  // An unknown component and an unknown command are refused like known ones.
  ChannelFixture channel(oltrevan::manifest::build_access_authority(), {"opener"});
  Json unknown{{"key", test_key_text}, {"component", "nowhere"}, {"command", "anything"}};
  // The refusal has the same form as for a known target, so the answer does not tell unknown names
  // apart from known ones.
  EXPECT_EQ(channel.ask(request(unknown)), (Json{{"error", "not allowed: nowhere.anything"}}));
  EXPECT_TRUE(channel.calls->empty());
}

// The access decision itself.
TEST(CommandAccess, RulesCoverNamedCallersOnly) {
  framework::AccessAuthority authority;
  // Each list of this rule holds one value, so only a caller matching all three fields exactly is
  // allowed.
  authority.rules.allowed_commands["opener|open_url"].push_back({{"main"}, {"main"}, {"https://app.example"}});
  const CommandCaller allowed{"main", "main", "https://app.example"};
  EXPECT_TRUE(framework::command_is_allowed(authority, "opener", "open_url", allowed));
  EXPECT_FALSE(framework::command_is_allowed(authority, "opener", "open_path", allowed));
  EXPECT_FALSE(framework::command_is_allowed(authority, "dialog", "open_url", allowed));
  EXPECT_FALSE(
      framework::command_is_allowed(authority, "opener", "open_url", {"other", "main", "https://app.example"}));
  EXPECT_FALSE(
      framework::command_is_allowed(authority, "opener", "open_url", {"main", "other", "https://app.example"}));
  EXPECT_FALSE(
      framework::command_is_allowed(authority, "opener", "open_url", {"main", "main", "https://evil.example"}));
  // An empty third field matches no listed value, so it is refused.
  EXPECT_FALSE(framework::command_is_allowed(authority, "opener", "open_url", {"main", "main", ""}));
}

TEST(CommandAccess, EmptyListsCoverNothingAndDenialWins) {
  framework::AccessAuthority authority;
  // An empty third list covers no caller, even with "*" in the other two.
  authority.rules.allowed_commands["opener|open_url"].push_back({{"*"}, {"*"}, {}});
  EXPECT_FALSE(framework::command_is_allowed(authority, "opener", "open_url", main_caller));
  authority.rules.allowed_commands["opener|open_url"].push_back(everywhere());
  EXPECT_TRUE(framework::command_is_allowed(authority, "opener", "open_url", main_caller));
  // A denial that covers the caller wins over any allowing rule. This denial covers only callers
  // whose first field is main, so {"second", "x", "y"} stays allowed.
  authority.rules.denied_commands["opener|open_url"].push_back({{"main"}, {"*"}, {"*"}});
  EXPECT_FALSE(framework::command_is_allowed(authority, "opener", "open_url", main_caller));
  EXPECT_TRUE(framework::command_is_allowed(authority, "opener", "open_url", {"second", "x", "y"}));
}

TEST(CommandAccess, TheProgramsAuthorityAllowsNoDefaultSetMember) {
  const framework::AccessAuthority authority = oltrevan::manifest::build_access_authority();
  // Even with all three fields filled, this caller is refused every member named below.
  const CommandCaller anyone{"main", "main", "https://app.oltrevan.com.br"};
  EXPECT_FALSE(framework::command_is_allowed(authority, "core:window", "title", anyone));
  EXPECT_FALSE(framework::command_is_allowed(authority, "updater", "check", anyone));
  EXPECT_FALSE(framework::command_is_allowed(authority, "opener", "open_url", anyone));
  EXPECT_FALSE(framework::command_is_allowed(authority, "dialog", "message", anyone));
}

}  // namespace
