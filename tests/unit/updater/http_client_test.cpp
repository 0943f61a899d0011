/*
 * Tests the HTTPS client against a local test server. A GET must send the given headers and the
 * user agent, and must read back the status, reason, headers and body. An error status must come
 * back as a response, not as an error. A closed port, an untrusted certificate and a non-web
 * scheme must each fail, and a body cut short must give a response without a body. Every fixture
 * test is skipped when the build has no test certificate authority, and the client built for these
 * tests is told to trust that authority.
 */
#include "components/updater/check/http_client.hpp"

#include <gtest/gtest.h>

#include "https_test_server.hpp"

namespace {

using components::HttpClient;
using components::RequestHeaders;
using updater_testing::LocalHttpsServer;
using updater_testing::Route;

// On a parse failure this records a test failure and returns a default address, so the test still
// reaches its own assertions.
support::WebAddress address_of(const std::string& text) {
  auto parsed = support::parse_web_address(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(support::WebAddress());
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, because the body would build a
    // LocalHttpsServer, and that constructor throws when there is no authority.
    if (!LocalHttpsServer::key_directory()) GTEST_SKIP() << "this build has no test certificate authority";
  }
  // The client gets a fixed user agent and the test authority; value() throws if building the
  // client fails.
  HttpClient client() {
    return HttpClient::build("test-agent/1.0",
                             {.extra_certificate_authorities = LocalHttpsServer::certificate_authority()})
        .value();
  }
};

TEST_F(HttpClientTest, SendsHeadersAndUserAgentAndReadsStatusAndBody) {
  LocalHttpsServer server;
  server.serve("/file?x=1", Route{200, "hello", {{"X-Extra", "yes"}}});
  auto response = client().get(address_of(server.address("/file?x=1")),
                               RequestHeaders{{"Accept", "application/octet-stream"}, {"X-Test", "1"}});
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->reason, "OK");
  // The route sent X-Extra, and it is looked up as x-extra, so the response header lookup must
  // ignore case.
  EXPECT_EQ(response->header("x-extra"), "yes");
  ASSERT_TRUE(response->body.has_value());
  EXPECT_EQ(*response->body, "hello");

  // The server's log shows what went over the wire: one GET, the target with its query intact,
  // both request headers and the agent given to build.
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
  // No route is registered for /missing, and the 404 answer must come back as a response that
  // carries both status and reason.
  auto response = client().get(address_of(server.address("/missing")), {});
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->reason, "Not Found");
}

TEST_F(HttpClientTest, NoListenerIsATransportErrorNamingTheAddress) {
  // This port is held bound but never listened on, so the connection is refused; the error text
  // must contain the whole URL.
  std::string url = "https://127.0.0.1:" + std::to_string(updater_testing::closed_local_port()) + "/latest.json";
  auto response = client().get(address_of(url), {});
  ASSERT_FALSE(response.has_value());
  EXPECT_NE(response.error().text.find(url), std::string::npos) << response.error().text;
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
  LocalHttpsServer server(LocalHttpsServer::Certificate::untrusted);
  // A route exists, so an empty request log shows that the client broke off during the handshake
  // and was not answered with an error.
  server.serve("/latest.json", Route{200, "{}", {}, false});
  auto response = client().get(address_of(server.address("/latest.json")), {});
  ASSERT_FALSE(response.has_value());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, UntrustedCertificateIsAcceptedOnlyWhenAskedTo) {
  LocalHttpsServer server(LocalHttpsServer::Certificate::untrusted);
  server.serve("/latest.json", Route{200, "{}", {}, false});
  components::RequestOptions options;
  // No extra authority is given here, so the untrusted certificate can only be accepted because of
  // this flag.
  options.accept_invalid_certs = true;
  auto lax = HttpClient::build("test-agent/1.0", options).value();
  auto response = lax.get(address_of(server.address("/latest.json")), {});
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->status, 200);
}

TEST_F(HttpClientTest, BodyCutShortIsABodyError) {
  LocalHttpsServer server;
  // With truncate set, the server announces more body than it sends and then closes; the status is
  // still read, but body stays empty.
  server.serve("/cut", Route{200, "partial", {}, true});
  auto response = client().get(address_of(server.address("/cut")), {});
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->status, 200);
  EXPECT_FALSE(response->body.has_value());
}

TEST_F(HttpClientTest, OnlyWebProtocolsAreSpoken) {
  // A file URL gives no response at all.
  auto response = client().get(address_of("file:///etc/hostname"), {});
  EXPECT_FALSE(response.has_value());
}

TEST(HttpStatusText, StandardPhrasesAndUnknownCodes) {
  struct Case {
    int status;
    const char* text;
  };
  // A code with no standard phrase keeps its number and gets "<unknown status code>" after it,
  // both at 299 and at 599.
  for (auto [status, text] : {Case{404, "404 Not Found"}, Case{200, "200 OK"}, Case{503, "503 Service Unavailable"},
                              Case{299, "299 <unknown status code>"}, Case{599, "599 <unknown status code>"}})
    EXPECT_EQ(components::describe_status(status), text);
}

}  // namespace
