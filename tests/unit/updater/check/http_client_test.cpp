#include "components/updater/check/http_client.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "https_test_server.hpp"
#include "update_fixtures.hpp"

namespace {

using components::HttpClient;
using components::RequestHeaders;
using updater_testing::LocalHttpsServer;
using updater_testing::Route;

support::WebAddress address_of(const std::string& text) {
  auto parsed = support::parse_web_address(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(support::WebAddress());
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LocalHttpsServer::key_directory()) GTEST_SKIP() << "this build has no test certificate authority";
  }
  HttpClient client() {
    return HttpClient::build({.extra_certificate_authorities = LocalHttpsServer::certificate_authority(),
                              .user_agent = "test-agent/1.0"})
        .value();
  }
};

TEST_F(HttpClientTest, SendsHeadersAndUserAgentAndReadsStatusAndBody) {
  LocalHttpsServer server;
  server.serve("/file?x=1", Route{200, "hello", {{"X-Extra", "yes"}}});
  auto response = client().get(address_of(server.address("/file?x=1")),
                               RequestHeaders{{"Accept", "application/octet-stream"}, {"X-Test", "1"}});
  ASSERT_TRUE(response.has_value()) << response.error().display_text();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->reason, "OK");
  EXPECT_EQ(response->header("x-extra"), "yes");
  ASSERT_TRUE(response->body.has_value());
  EXPECT_EQ(*response->body, "hello");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/file?x=1");
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("X-Test"), "1");
  EXPECT_EQ(requests[0].header("User-Agent"), "test-agent/1.0");
}

TEST_F(HttpClientTest, ErrorStatusIsAResponse) {
  LocalHttpsServer server;
  auto response = client().get(address_of(server.address("/missing")), {});
  ASSERT_TRUE(response.has_value()) << response.error().display_text();
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->reason, "Not Found");
  EXPECT_FALSE(response->body.has_value());
}

TEST_F(HttpClientTest, AFailedResponseEndsTheTransferAtItsHeadersWhateverItsBody) {
  LocalHttpsServer server;
  Route endless_missing{404, "not found ", {}};
  endless_missing.endless = true;
  Route endless_error{500, "", {}};
  endless_error.endless = true;
  Route no_location{300, "", {}};
  no_location.endless = true;
  server.serve("/missing", endless_missing);
  server.serve("/error", endless_error);
  server.serve("/choices", no_location);
  server.serve("/moved", Route{302, "", {{"Location", server.address("/missing")}}});
  struct Case {
    const char* target;
    int status;
  };
  for (const auto& c : {Case{"/missing", 404}, Case{"/error", 500}, Case{"/choices", 300}, Case{"/moved", 404}}) {
    auto response = updater_testing::finished_within(server, std::chrono::seconds(60), [&] {
      return client().get(address_of(server.address(c.target)), {},
                          components::BodyRules{.limit = std::nullopt, .reserve_announced_length = true});
    });
    ASSERT_TRUE(response.has_value()) << c.target << ": the client was still reading the body";
    ASSERT_TRUE(response->has_value()) << c.target << ": " << response->error().display_text();
    EXPECT_EQ((*response)->status, c.status) << c.target;
    ASSERT_FALSE((*response)->body.has_value()) << c.target;
    EXPECT_NE((*response)->body.error().display_text().find("is not read"), std::string::npos)
        << (*response)->body.error().display_text();
  }
}

TEST_F(HttpClientTest, NoListenerIsATransportErrorNamingTheAddress) {
  std::string url = "https://127.0.0.1:" + std::to_string(updater_testing::closed_local_port()) + "/latest.json";
  auto response = client().get(address_of(url), {});
  ASSERT_FALSE(response.has_value());
  EXPECT_NE(response.error().display_text().find(url), std::string::npos) << response.error().display_text();
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
  LocalHttpsServer server(LocalHttpsServer::Certificate::untrusted);
  server.serve("/latest.json", Route{200, "{}", {}, false});
  auto response = client().get(address_of(server.address("/latest.json")), {});
  ASSERT_FALSE(response.has_value());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, UntrustedCertificateIsAcceptedOnlyWhenAskedTo) {
  LocalHttpsServer server(LocalHttpsServer::Certificate::untrusted);
  server.serve("/latest.json", Route{200, "{}", {}, false});
  components::RequestOptions options;
  options.accept_invalid_certs = true;
  options.user_agent = "test-agent/1.0";
  auto lax = HttpClient::build(options).value();
  auto response = lax.get(address_of(server.address("/latest.json")), {});
  ASSERT_TRUE(response.has_value()) << response.error().display_text();
  EXPECT_EQ(response->status, 200);
}

TEST_F(HttpClientTest, BodyCutShortIsABodyError) {
  LocalHttpsServer server;
  server.serve("/cut", Route{200, "partial", {}, true});
  auto response = client().get(address_of(server.address("/cut")), {});
  ASSERT_TRUE(response.has_value()) << response.error().display_text();
  EXPECT_EQ(response->status, 200);
  EXPECT_FALSE(response->body.has_value());
}

TEST_F(HttpClientTest, OnlyWebProtocolsAreSpoken) {
  auto response = client().get(address_of("file:///etc/hostname"), {});
  EXPECT_FALSE(response.has_value());
}

TEST_F(HttpClientTest, RedirectsAreFollowedButNeverFromHttpsToHttp) {
  LocalHttpsServer server;
  const std::string plain = "http://127.0.0.1:" + std::to_string(updater_testing::closed_local_port()) + "/x";
  server.serve("/to-https", Route{302, "", {{"Location", server.address("/target")}}});
  server.serve("/to-http", Route{302, "", {{"Location", plain}}});
  server.serve("/to-https-then-http", Route{301, "", {{"Location", server.address("/to-http")}}});
  server.serve("/target", Route{200, "arrived", {}});
  struct Case {
    const char* target;
    bool followed;
  };
  for (const auto& c : {Case{"/to-https", true}, Case{"/to-http", false}, Case{"/to-https-then-http", false}}) {
    auto response = client().get(address_of(server.address(c.target)), {});
    if (c.followed) {
      ASSERT_TRUE(response.has_value()) << c.target << ": " << response.error().display_text();
      EXPECT_EQ(response->body.value_or(""), "arrived");
    } else {
      ASSERT_FALSE(response.has_value()) << c.target;
      EXPECT_NE(response.error().display_text().find("a redirect from https to plain http is not followed"),
                std::string::npos)
          << response.error().display_text();
    }
  }
}

TEST_F(HttpClientTest, ABodyPastTheLimitIsABodyErrorThatSaysSo) {
  LocalHttpsServer server;
  server.serve("/ten", Route{200, "0123456789", {}});
  struct Case {
    std::optional<std::size_t> limit;
    bool read;
  };
  for (const auto& c : {Case{std::nullopt, true}, Case{10, true}, Case{9, false}, Case{0, false}}) {
    auto response = client().get(address_of(server.address("/ten")), {},
                                 components::BodyRules{.limit = c.limit, .reserve_announced_length = false});
    ASSERT_TRUE(response.has_value()) << response.error().display_text();
    if (c.read) {
      EXPECT_EQ(response->body.value_or(""), "0123456789");
    } else {
      ASSERT_FALSE(response->body.has_value());
      EXPECT_NE(response->body.error().display_text().find("the body is larger than the " + std::to_string(*c.limit) +
                                                           " bytes this request reads"),
                std::string::npos)
          << response->body.error().display_text();
    }
  }
}

TEST_F(HttpClientTest, ErrorTextsNeverNameUserNameOrPassword) {
  const std::string port = std::to_string(updater_testing::closed_local_port());
  auto response = client().get(address_of("https://updater:s3cret@127.0.0.1:" + port + "/latest.json"), {});
  ASSERT_FALSE(response.has_value());
  EXPECT_NE(response.error().display_text().find("https://127.0.0.1:" + port + "/latest.json"), std::string::npos)
      << response.error().display_text();
  EXPECT_EQ(response.error().display_text().find("s3cret"), std::string::npos) << response.error().display_text();
  EXPECT_EQ(response.error().display_text().find("updater"), std::string::npos) << response.error().display_text();
}

TEST(HttpAddressForMessages, DropsUserNameAndPasswordOnly) {
  struct Case {
    const char* address;
    const char* named;
  };
  const Case cases[] = {
      {"https://u:p@d.example/latest.json", "https://d.example/latest.json"},
      {"https://u@d.example:8443/a?b#c", "https://d.example:8443/a?b#c"},
      {"https://:p@d.example/", "https://d.example/"},
      {"https://d.example/x@y", "https://d.example/x@y"},
      {"http://[::1]:81/", "http://[::1]:81/"},
  };
  for (const auto& c : cases) EXPECT_EQ(components::address_for_messages(address_of(c.address)), c.named) << c.address;
}

TEST(HttpBodyReservation, OnlyAPlainAnnouncedLengthOfAPackage) {
  const components::BodyRules package{.limit = std::nullopt, .reserve_announced_length = true};
  const components::BodyRules manifest{.limit = std::size_t{4} << 20, .reserve_announced_length = false};
  struct Case {
    RequestHeaders headers;
    components::BodyRules rules;
    std::size_t reserved;
  };
  const Case cases[] = {
      {{{"Content-Length", "1000"}}, package, 1000},
      {{{"content-length", "+1000"}}, package, 1000},
      {{{"Content-Length", "1000"}}, manifest, 0},
      {{}, package, 0},
      {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "4294967296"}}, package, 0},
      {{{"Content-Length", "4294967296"}, {"transfer-encoding", "chunked"}}, package, 0},
      {{{"Content-Length", "4294967297"}}, package, 0},
      {{{"Content-Length", "12abc"}}, package, 0},
      {{{"Content-Length", "-5"}}, package, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(components::body_reservation(c.headers, c.rules), c.reserved);
}

TEST(HttpAuthorities, TheExtraAuthorityIsAddedToTheSystemsNotPutInItsPlace) {
  updater_testing::ScratchFolder folder;
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(folder.path() / name, std::ios::binary) << text;
    return (folder.path() / name).string();
  };
  const std::string system = write("system.pem", "SYSTEM");
  const std::string extra = write("extra.pem", "EXTRA\n");
  EXPECT_EQ(components::combined_authorities(system, extra).value(), "SYSTEM\nEXTRA\n");
  EXPECT_EQ(components::combined_authorities("", extra).value(), "EXTRA\n");
  EXPECT_EQ(components::combined_authorities((folder.path() / "absent.pem").string(), extra).value(), "EXTRA\n");
  auto unreadable = components::combined_authorities(system, (folder.path() / "absent.pem").string());
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_NE(unreadable.error().display_text().find("absent.pem"), std::string::npos);
}

TEST(HttpStatusText, StandardPhrasesAndUnknownCodes) {
  struct Case {
    int status;
    const char* text;
  };
  for (auto [status, text] : {Case{404, "404 Not Found"}, Case{200, "200 OK"}, Case{503, "503 Service Unavailable"},
                              Case{299, "299 <unknown status code>"}, Case{599, "599 <unknown status code>"}})
    EXPECT_EQ(components::describe_status(status), text);
}

}  // namespace
