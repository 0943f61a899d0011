#include "components/updater/check/update_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "components/updater/check/http_client.hpp"
#include "https_test_server.hpp"
#include "manifest/update_settings.hpp"
#include "shell/update_task.hpp"

namespace {

using components::UpdateClient;
using components::UpdateClientInputs;
using updater_testing::LocalHttpsServer;
using updater_testing::Route;

constexpr const char* no_release = "Could not fetch a valid release JSON from the remote";

const std::string good_manifest = R"({
  "version": "v0.3.0",
  "notes": "Correções",
  "pub_date": "2024-05-06T07:08:09Z",
  "platforms": {
    "linux-x86_64": {"url": "https://d.example/linux.tar.gz", "signature": "bGludXg="},
    "windows-x86_64": {"url": "https://d.example/Oltrevan-0.3.0.exe", "signature": "c2lnbmF0dXJl"}
  }
})";

Route ok(std::string body) { return Route{200, std::move(body), {{"Content-Type", "application/json"}}, false}; }
Route status(int code) { return Route{code, "", {}, false}; }

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LocalHttpsServer::key_directory()) GTEST_SKIP() << "this build has no test certificate authority";
    server_.emplace();
  }

  LocalHttpsServer& server() { return *server_; }

  // A client for version `version` of a program packaged as an NSIS installer.
  UpdateClient client(const std::vector<std::string>& endpoints, const char* version = "0.2.0") {
    UpdateClientInputs inputs;
    for (const auto& text : endpoints) {
      auto address = support::parse_web_address(text);
      EXPECT_TRUE(address.has_value()) << text;
      if (address) inputs.settings.endpoints.push_back(*address);
    }
    inputs.settings.pubkey = "cHVia2V5";
    inputs.app_name = "Oltrevan";
    inputs.current_version = support::parse_semantic_version(version).value();
    inputs.command_line = {"/opt/oltrevan/oltrevan-desktop", "--flag", "a b"};
    inputs.before_exit = [this] { ++before_exit_calls_; };
    inputs.bundle_kind = "nsis";
    inputs.extra_certificate_authorities = LocalHttpsServer::certificate_authority();
    inputs.user_agent = std::string(oltrevan::manifest::update_user_agent);
    inputs.executable_path = "/opt/oltrevan/oltrevan-desktop";
    return components::make_update_client(std::move(inputs)).value();
  }

  std::string unreachable(const char* target) {
    return "https://127.0.0.1:" + std::to_string(updater_testing::closed_local_port()) + target;
  }

  std::optional<LocalHttpsServer> server_;
  int before_exit_calls_ = 0;
};

TEST_F(UpdateCheckTest, NoContentFromTheFirstEndpointMeansNoUpdate) {
  server().serve("/a.json", status(204));
  server().serve("/b.json", ok(good_manifest));
  auto result = components::check_for_newer_version(client({server().address("/a.json"), server().address("/b.json")}));
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  EXPECT_FALSE(result->has_value());
  ASSERT_EQ(server().requests().size(), 1u);
  EXPECT_EQ(server().requests()[0].target, "/a.json");
}

TEST_F(UpdateCheckTest, NotFoundEverywhereIsNoValidRelease) {
  auto result = components::check_for_newer_version(
      client({server().address("/a.json"), server().address("/b.json"), server().address("/c.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display_text(), no_release);
  EXPECT_EQ(server().requests().size(), 3u);
}

TEST_F(UpdateCheckTest, TransportErrorOutlivesALaterErrorStatus) {
  const std::string first = unreachable("/latest.json");
  server().serve("/b.json", status(500));
  auto result = components::check_for_newer_version(client({first, server().address("/b.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().display_text(), no_release);
  EXPECT_NE(result.error().display_text().find(first), std::string::npos) << result.error().display_text();
  EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(UpdateCheckTest, ABadManifestIsForgottenWhenALaterOneIsGood) {
  server().serve("/a.json", ok(R"({"notes": "no version", "platforms": {}})"));
  server().serve("/b.json", ok(good_manifest));
  auto result = components::check_for_newer_version(client({server().address("/a.json"), server().address("/b.json")}));
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version, "0.3.0");
}

TEST_F(UpdateCheckTest, OnlyTheLastErrorIsReported) {
  struct Case {
    std::vector<Route> answers;  // one endpoint each, in order
    std::string error;
  };
  const Case cases[] = {
      {{ok(R"({"platforms": {}})"), ok(R"({"version": "0.3.0", "name": "0.3.0", "platforms": {}})")},
       "duplicate field `version`"},
      {{ok(R"({"platforms": {}})"), status(404)}, "missing field `version`"},
      {{ok(R"({"version": "0.3"})"), status(204)}, ""},  // 204 ends the check without error
      {{ok(R"({"version": "0.3.0"})")}, "the `url` field was not set on the updater response"},
  };
  int round = 0;
  for (const auto& c : cases) {
    std::vector<std::string> endpoints;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      std::string target = "/r" + std::to_string(round) + "-" + std::to_string(i) + ".json";
      server().serve(target, c.answers[i]);
      endpoints.push_back(server().address(target));
    }
    ++round;
    auto result = components::check_for_newer_version(client(endpoints));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().display_text();
      EXPECT_FALSE(result->has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().display_text(), c.error);
    }
  }
}

TEST_F(UpdateCheckTest, ATransportErrorIsReplacedByALaterManifestError) {
  server().serve("/b.json", ok(R"({"version": "0.3.0", "platforms": []})"));
  auto result = components::check_for_newer_version(client({unreachable("/a.json"), server().address("/b.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display_text(), "invalid type: sequence, expected a map for `platforms`");
}

TEST_F(UpdateCheckTest, ABodyThatIsNotOneJsonDocumentStopsTheCheck) {
  const std::string bodies[] = {
      "<html>not json</html>",
      good_manifest + std::string("\0garbage", 8),  // a valid manifest, then a NUL byte and more
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    const std::size_t earlier_requests = server().requests().size();
    server().serve("/a.json", ok(body));
    server().serve("/b.json", ok(good_manifest));
    auto result =
        components::check_for_newer_version(client({server().address("/a.json"), server().address("/b.json")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().display_text().starts_with("error decoding response body: "))
        << result.error().display_text();
    EXPECT_EQ(server().requests().size(), earlier_requests + 1);  // the second endpoint is never asked
  }
}

TEST_F(UpdateCheckTest, ABodyCutShortStopsTheCheck) {
  server().serve("/a.json", Route{200, R"({"version": )", {}, true});
  server().serve("/b.json", ok(good_manifest));
  auto result = components::check_for_newer_version(client({server().address("/a.json"), server().address("/b.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(UpdateCheckTest, AManifestPastTheBoundStopsTheCheckSayingSo) {
  std::string padded = good_manifest;
  padded.insert(padded.size() - 1, components::manifest_body_limit - padded.size() + 1, ' ');
  ASSERT_EQ(padded.size(), components::manifest_body_limit + 1);
  server().serve("/a.json", ok(padded));
  server().serve("/b.json", ok(good_manifest));
  auto result = components::check_for_newer_version(client({server().address("/a.json"), server().address("/b.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().display_text().find("the body is larger than the 4194304 bytes this request reads"),
            std::string::npos)
      << result.error().display_text().substr(0, 200);
  EXPECT_EQ(server().requests().size(), 1u);

  // Just within the bound it is read.
  padded.erase(padded.size() - 2, 1);
  server().serve("/a.json", ok(padded));
  auto within = components::check_for_newer_version(client({server().address("/a.json")}));
  ASSERT_TRUE(within.has_value()) << within.error().display_text().substr(0, 200);
  EXPECT_TRUE(within->has_value());
}

TEST_F(UpdateCheckTest, ARedirectFromHttpsToHttpIsNeverFollowed) {
  server().serve("/latest.json",
                 Route{302,
                       "",
                       {{"Location", "http://127.0.0.1:" + std::to_string(updater_testing::closed_local_port()) +
                                         "/latest.json"}}});
  server().serve("/moved.json", Route{301, "", {{"Location", server().address("/good.json")}}});
  server().serve("/good.json", ok(good_manifest));
  auto refused = components::check_for_newer_version(client({server().address("/latest.json")}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().display_text().find("a redirect from https to plain http is not followed"),
            std::string::npos)
      << refused.error().display_text();
  auto followed = components::check_for_newer_version(client({server().address("/moved.json")}));
  ASSERT_TRUE(followed.has_value()) << followed.error().display_text();
  EXPECT_TRUE(followed->has_value());
}

TEST_F(UpdateCheckTest, AMemberNameWithALineFeedLeavesOneFailureLine) {
  server().serve("/latest.json", ok(R"({"version": "0.3.0", "platforms": {
    "x\ny": {"url": "https://d.example/a.exe", "signature": "cw=="},
    "x\ny": {"url": "https://d.example/b.exe", "signature": "cw=="}}})"));
  auto result = components::check_for_newer_version(client({server().address("/latest.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().display_text().find("x\ny"), std::string::npos) << result.error().display_text();
  const std::string line = oltrevan::update_failure_line(result.error().display_text());
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_TRUE(line.ends_with("x\\ny`\n")) << line;
}

TEST_F(UpdateCheckTest, VariablesAreFilledInPathAndQuery) {
  struct Case {
    std::string endpoint;  // after the server's origin
    const char* version;
    std::string sent;
  };
  const Case cases[] = {
      {"/{{target}}/{{arch}}/{{current_version}}/latest.json?v={{current_version}}&k={{bundle_type}}", "0.2.0",
       "/windows/x86_64/0.2.0/latest.json?v=0.2.0&k=nsis"},
      {"/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D?t=%7B%7Btarget%7D%7D", "0.2.0", "/0.2.0/nsis?t=windows"},
      {"/v/{{current_version}}?v={{current_version}}", "0.2.0+7", "/v/0.2.0%2B7?v=0.2.0%2B7"},
  };
  for (const auto& c : cases) {
    server().serve(c.sent, status(204));
    auto result = components::check_for_newer_version(client({server().address(c.endpoint)}, c.version));
    ASSERT_TRUE(result.has_value()) << c.endpoint << ": " << result.error().display_text();
    EXPECT_EQ(server().requests().back().target, c.sent) << c.endpoint;
  }
}

TEST_F(UpdateCheckTest, AnExpandedAddressThatDoesNotParseEndsTheCheck) {
  // Parses with the variable as a host label; "a.0.2.0" then reads as a bad IPv4 address.
  const std::string endpoint = "https://a.{{current_version}}/latest.json";
  ASSERT_TRUE(support::parse_web_address(endpoint).has_value());
  auto expected_error = support::parse_web_address("https://a.0.2.0/latest.json");
  ASSERT_FALSE(expected_error.has_value());
  auto result = components::check_for_newer_version(client({endpoint, server().address("/b.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display_text(), expected_error.error().display_text());
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(UpdateCheckTest, RequestCarriesAcceptAndTheComponentsUserAgent) {
  server().serve("/latest.json", status(204));
  ASSERT_TRUE(components::check_for_newer_version(client({server().address("/latest.json")})).has_value());
  auto requests = server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), oltrevan::manifest::update_user_agent);
  EXPECT_TRUE(oltrevan::manifest::update_user_agent.starts_with("oltrevan-updater/"));

  auto configured = client({server().address("/latest.json")});
  configured.headers = {{"accept", "text/plain"}};
  ASSERT_TRUE(components::check_for_newer_version(configured).has_value());
  requests = server().requests();
  EXPECT_EQ(requests.back().header("Accept"), "text/plain");
}

TEST_F(UpdateCheckTest, ANewerVersionYieldsTheWholeUpdate) {
  server().serve("/latest.json", ok(good_manifest));
  auto result = components::check_for_newer_version(client({server().address("/latest.json")}));
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  ASSERT_TRUE(result->has_value());
  const auto& update = **result;
  EXPECT_EQ(update.current_version, "0.2.0");
  EXPECT_EQ(update.version, "0.3.0");
  EXPECT_EQ(update.notes, "Correções");
  EXPECT_EQ(update.pub_date, "2024-05-06T07:08:09Z");
  EXPECT_EQ(update.download_url.href(), "https://d.example/Oltrevan-0.3.0.exe");
  EXPECT_EQ(update.signature, "c2lnbmF0dXJl");
  EXPECT_EQ(update.app_name, "Oltrevan");
  EXPECT_TRUE(update.relaunch);
  EXPECT_EQ(update.relaunch_arguments, (std::vector<std::string>{"--flag", "a b"}));
  EXPECT_EQ(update.settings.pubkey, "cHVia2V5");
  EXPECT_TRUE(update.headers.empty());  // the configured ones: the check's Accept is its own
  EXPECT_FALSE(update.request_options.accept_invalid_certs);
  EXPECT_FALSE(update.request_options.accept_invalid_hostnames);
  ASSERT_TRUE(update.before_exit);
  update.before_exit();
  EXPECT_EQ(before_exit_calls_, 1);
}

TEST_F(UpdateCheckTest, ConfiguredHeadersAreSentAndHandedOnAsConfigured) {
  server().serve("/latest.json", ok(good_manifest));
  auto configured = client({server().address("/latest.json")});
  configured.headers = {{"X-Channel", "stable"}};
  auto result = components::check_for_newer_version(configured);
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->headers, (components::RequestHeaders{{"X-Channel", "stable"}}));
  const auto sent = server().requests().back();
  EXPECT_EQ(sent.header("X-Channel"), "stable");
  EXPECT_EQ(sent.header("Accept"), "application/json");
}

TEST_F(UpdateCheckTest, BuildMetadataCountsAndIsKept) {
  server().serve(
      "/latest.json",
      ok(R"({"version": "0.2.0+1", "platforms": {"windows-x86_64": {"url": "https://d.example/a", "signature": "s"}}})"));
  auto result = components::check_for_newer_version(client({server().address("/latest.json")}));
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version, "0.2.0+1");
}

TEST_F(UpdateCheckTest, NotNewerMeansNoUpdateWithoutLookingAtPlatforms) {
  for (const char* version : {"0.2.0", "0.2.0-rc.1", "0.1.0"}) {
    std::string target = std::string("/") + version + ".json";
    server().serve(target, ok(std::string(R"({"version": ")") + version + R"(", "platforms": {}})"));
    auto result = components::check_for_newer_version(client({server().address(target)}));
    ASSERT_TRUE(result.has_value()) << version << ": " << result.error().display_text();
    EXPECT_FALSE(result->has_value()) << version;
  }
}

TEST_F(UpdateCheckTest, ANewerVersionForOtherPlatformsIsAnError) {
  server().serve(
      "/latest.json",
      ok(R"({"version": "0.3.0", "platforms": {"darwin-aarch64": {"url": "https://d.example/a", "signature": "s"}}})"));
  auto result = components::check_for_newer_version(client({server().address("/latest.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display_text(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
            "`platforms` object");
}

TEST_F(UpdateCheckTest, AServerWithAnUntrustedCertificateIsRefused) {
  LocalHttpsServer untrusted(LocalHttpsServer::Certificate::untrusted);
  untrusted.serve("/latest.json", ok(good_manifest));
  auto result = components::check_for_newer_version(client({untrusted.address("/latest.json")}));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().display_text().find(untrusted.address("/latest.json")), std::string::npos)
      << result.error().display_text();
  EXPECT_TRUE(untrusted.requests().empty());
}

TEST(UpdateClient, MadeFromSettingsPackageAndCommandLine) {
  UpdateClientInputs inputs;
  inputs.settings.endpoints.push_back(support::parse_web_address("https://d.example/latest.json").value());
  inputs.settings.dangerous_accept_invalid_hostnames = true;
  inputs.app_name = "Oltrevan";
  inputs.current_version = support::parse_semantic_version("0.2.0").value();
  inputs.command_line = {"/opt/o/oltrevan-desktop", "x"};
  auto client = components::make_update_client(inputs);
  ASSERT_TRUE(client.has_value()) << client.error().display_text();
  EXPECT_EQ(client->target, "windows");
  EXPECT_EQ(client->arch, "x86_64");
  EXPECT_EQ(client->relaunch_arguments, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(client->request_options.accept_invalid_hostnames);
  EXPECT_FALSE(client->request_options.accept_invalid_certs);
  // The running executable's own path, asked of the system.
  EXPECT_FALSE(client->executable_path.empty());
  EXPECT_EQ(client->extract_path, client->executable_path.parent_path());
}

TEST(UpdateClient, RefusedWithoutEndpointsOrAFolderForTheExecutable) {
  UpdateClientInputs empty;
  EXPECT_EQ(components::make_update_client(empty).error().display_text(), "Updater does not have any endpoints set.");

  UpdateClientInputs bare_name;
  bare_name.settings.endpoints.push_back(support::parse_web_address("https://d.example/latest.json").value());
  bare_name.executable_path = "oltrevan-desktop";
  EXPECT_EQ(components::make_update_client(bare_name).error().display_text(),
            "Failed to determine updater package extract path.");
}

}  // namespace
