// The web address parser as its callers use it: component views, hosts, bases,
// error descriptions, and any bytes at all as input.
#include "support/web_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using support::host_of_address;
using support::parse_web_address;
using support::WebAddress;

struct Expected {
  const char* input;
  const char* href;
  const char* scheme;
  std::optional<const char*> host;  // none when the address has no host
  std::optional<std::uint16_t> port;
  const char* path;
  std::optional<const char*> query;
  std::optional<const char*> fragment;
  const char* username = "";
  const char* password = "";
};

const Expected ordinary_addresses[] = {
    {"https://app.example.com", "https://app.example.com/", "https", "app.example.com", {}, "/", {}, {}},
    {"HTTPS://App.Example.COM:443/A/b?Q=1#F",
     "https://app.example.com/A/b?Q=1#F",
     "https",
     "app.example.com",
     {},
     "/A/b",
     "Q=1",
     "F"},
    {"http://localhost:47801/", "http://localhost:47801/", "http", "localhost", 47801, "/", {}, {}},
    {"http://localhost:80/x", "http://localhost/x", "http", "localhost", {}, "/x", {}, {}},
    {"https://user:pa%20ss@host.test:8443/p?#", "https://user:pa%20ss@host.test:8443/p?#", "https", "host.test", 8443,
     "/p", "", "", "user", "pa%20ss"},
    {"https://download.example.com/latest.json",
     "https://download.example.com/latest.json",
     "https",
     "download.example.com",
     {},
     "/latest.json",
     {},
     {}},
    {"about:blank", "about:blank", "about", {}, {}, "blank", {}, {}},
    {"data:text/html,<p>Ol\xC3\xA1</p>",
     "data:text/html,<p>Ol%C3%A1</p>",
     "data",
     {},
     {},
     "text/html,<p>Ol%C3%A1</p>",
     {},
     {}},
    {"blob:https://app.example.com/0c1d",
     "blob:https://app.example.com/0c1d",
     "blob",
     {},
     {},
     "https://app.example.com/0c1d",
     {},
     {}},
    {"file:///C:/Users/a%20b/x.txt", "file:///C:/Users/a%20b/x.txt", "file", "", {}, "/C:/Users/a%20b/x.txt", {}, {}},
    {"file://localhost/etc/hosts", "file:///etc/hosts", "file", "", {}, "/etc/hosts", {}, {}},
    {"mailto:Someone@Example.com?subject=Ol%C3%A1",
     "mailto:Someone@Example.com?subject=Ol%C3%A1",
     "mailto",
     {},
     {},
     "Someone@Example.com",
     "subject=Ol%C3%A1",
     {}},
    {"embed://embed.localhost/index.html",
     "embed://embed.localhost/index.html",
     "embed",
     "embed.localhost",
     {},
     "/index.html",
     {},
     {}},
    {"EMBED://Embed.LocalHost/", "embed://Embed.LocalHost/", "embed", "Embed.LocalHost", {}, "/", {}, {}},
    {"http://127.0.0.1:47802/x", "http://127.0.0.1:47802/x", "http", "127.0.0.1", 47802, "/x", {}, {}},
    {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", {}, {}},
    {"http://2130706433/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", {}, {}},
    {"http://0177.0.0.01/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", {}, {}},
    {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/", "http", "[::1]", 8080, "/", {}, {}},
    {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "http", "[2001:db8::1:0:0:1]", {}, "/", {}, {}},
    {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "http", "[::ffff:c0a8:1]", {}, "/", {}, {}},
    {"https://B\xC3\xBC"
     "cher.example/",
     "https://xn--bcher-kva.example/",
     "https",
     "xn--bcher-kva.example",
     {},
     "/",
     {},
     {}},
    {"  https://a.test/a/./b/../c\t\n?x y#z w  ",
     "https://a.test/a/c?x%20y#z%20w",
     "https",
     "a.test",
     {},
     "/a/c",
     "x%20y",
     "z%20w"},
    {"http:\\\\a.test\\b\\c", "http://a.test/b/c", "http", "a.test", {}, "/b/c", {}, {}},
    {"ws://a.test:80/", "ws://a.test/", "ws", "a.test", {}, "/", {}, {}},
    {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/", "web+demo", {}, {}, "//not-a-host/", {}, {}},
    {"foo://", "foo://", "foo", "", {}, "", {}, {}},
};

TEST(WebAddress, ParsesOrdinaryAddressesIntoTheirComponents) {
  for (const auto& expected : ordinary_addresses) {
    SCOPED_TRACE(expected.input);
    const auto address = parse_web_address(expected.input);
    ASSERT_TRUE(address.has_value()) << address.error().display_text();
    EXPECT_EQ(address->href(), expected.href);
    EXPECT_EQ(address->scheme(), expected.scheme);
    EXPECT_EQ(address->has_host(), expected.host.has_value());
    EXPECT_EQ(address->host(), expected.host.value_or(""));
    EXPECT_EQ(host_of_address(*address),
              expected.host ? std::optional<std::string_view>(*expected.host) : std::nullopt);
    EXPECT_EQ(address->port(), expected.port);
    EXPECT_EQ(address->path(), expected.path);
    EXPECT_EQ(address->query(), expected.query ? std::optional<std::string_view>(*expected.query) : std::nullopt);
    EXPECT_EQ(address->fragment(),
              expected.fragment ? std::optional<std::string_view>(*expected.fragment) : std::nullopt);
    EXPECT_EQ(address->username(), expected.username);
    EXPECT_EQ(address->password(), expected.password);
  }
}

TEST(WebAddress, ComponentsAreViewsIntoTheSerializedText) {
  const auto address = parse_web_address("https://u:p@h.test:1/p?q#f");
  ASSERT_TRUE(address.has_value());
  const char* begin = address->href().data();
  const char* end = begin + address->href().size();
  for (std::string_view part : {address->scheme(), address->username(), address->password(), address->host(),
                                address->path(), *address->query(), *address->fragment()}) {
    EXPECT_TRUE(part.data() >= begin && part.data() + part.size() <= end) << part;
  }
  EXPECT_EQ(address->host().data() - begin, 12);
}

TEST(WebAddress, TellsSpecialSchemesAndOpaquePaths) {
  struct Case {
    const char* input;
    bool special;
    bool opaque_path;
  };
  for (const Case& c : {Case{"https://a/", true, false}, Case{"file:///", true, false}, Case{"ftp://a/", true, false},
                        Case{"about:blank", false, true}, Case{"mailto:a@b", false, true},
                        Case{"embed://embed.localhost/", false, false}, Case{"foo:/x", false, false}}) {
    const auto address = parse_web_address(c.input);
    ASSERT_TRUE(address.has_value()) << c.input;
    EXPECT_EQ(address->is_special(), c.special) << c.input;
    EXPECT_EQ(address->has_opaque_path(), c.opaque_path) << c.input;
  }
}

TEST(WebAddress, ResolvesAgainstABase) {
  const auto base = parse_web_address("https://app.example.com/dir/page?x#y");
  ASSERT_TRUE(base.has_value());
  const std::pair<const char*, const char*> cases[] = {
      {"other", "https://app.example.com/dir/other"},
      {"../up", "https://app.example.com/up"},
      {"/root", "https://app.example.com/root"},
      {"?q", "https://app.example.com/dir/page?q"},
      {"#f", "https://app.example.com/dir/page?x#f"},
      {"", "https://app.example.com/dir/page?x"},
      {"//cdn.example.com/a", "https://cdn.example.com/a"},
      {"http://b.test", "http://b.test/"},
      {"https:rel", "https://app.example.com/dir/rel"},
  };
  for (const auto& [input, href] : cases) {
    const auto address = parse_web_address(input, &*base);
    ASSERT_TRUE(address.has_value()) << input;
    EXPECT_EQ(address->href(), href) << input;
  }
  const auto opaque_base = parse_web_address("mailto:a@b.test");
  ASSERT_TRUE(opaque_base.has_value());
  EXPECT_EQ(parse_web_address("#top", &*opaque_base)->href(), "mailto:a@b.test#top");
  EXPECT_EQ(parse_web_address("page", &*opaque_base).error().display_text(), "missing scheme");
}

TEST(WebAddress, DescribesWhyAnAddressFails) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "missing scheme"},
      {"app.example.com/path", "missing scheme"},
      {"http://a<b/", "invalid domain character"},
      {"http://a%25b/", "invalid domain character"},
      {"http://a:b/", "invalid port"},
      {"http://a:65536/", "port out of range"},
      {"http://a:99999999999999999999/", "port out of range"},
      {"http:///", "missing host"},
      {"https://user@/", "missing host"},
      {"http://:80/", "missing host"},
      {"http://[::1/", "unclosed IPv6 address"},
      {"http://[::1::2]/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://256.0.0.1/", "IPv4 part out of range"},
      {"http://4294967296/", "IPv4 part out of range"},
      {"http://xn--te\xC5\xA1la/", "invalid domain"},
      {"https://\xEF\xBF\xBD.com/", "invalid domain"},
      {"http://%C2%AD/", "empty domain"},
      {"foo://a b/", "invalid host character"},
  };
  for (const auto& [input, description] : cases) {
    const auto address = parse_web_address(input);
    ASSERT_FALSE(address.has_value()) << input << " parsed as " << address->href();
    EXPECT_EQ(address.error().display_text(), description) << input;
  }
}

TEST(WebAddress, ReadsIllFormedUtf8WithReplacementCharacters) {
  struct Case {
    std::string input;
    const char* href;  // nullptr: must fail
  };
  const Case cases[] = {
      {"https://a.test/\xFF", "https://a.test/%EF%BF%BD"},
      {"https://a.test/\xC3", "https://a.test/%EF%BF%BD"},
      {"https://a.test/?\xED\xA0\x80#\xE0\x80", "https://a.test/?%EF%BF%BD%EF%BF%BD%EF%BF%BD#%EF%BF%BD%EF%BF%BD"},
      {"https://a.test/\xF4\x90\x80\x80x", "https://a.test/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BDx"},
      {"https://a.test/\xF0\x9F\x98", "https://a.test/%EF%BF%BD"},
      {"https://\xFF.test/", nullptr},
      {"https://%FF.test/", nullptr},
      {"foo://\xC0/", "foo://%EF%BF%BD/"},
      {std::string("https://a.test/\0x", 17), "https://a.test/%00x"},
      {"\xFF", nullptr},
  };
  for (const auto& c : cases) {
    const auto address = parse_web_address(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(address.has_value()) << c.input;
    } else {
      ASSERT_TRUE(address.has_value()) << c.input << ": " << address.error().display_text();
      EXPECT_EQ(address->href(), c.href);
    }
  }
}

TEST(WebAddress, ReparsingTheSerializedTextGivesTheSameAddress) {
  for (const char* input : {"HTTP://A.test:080/./x/../y?#", "web+demo:/.//p", "file://C|/x", "http://[::0:1]/",
                            "non-spec:/..//p", "data:x  #y", "sc://%/", "http://0x7f.0x1/"}) {
    const auto first = parse_web_address(input);
    ASSERT_TRUE(first.has_value()) << input;
    const auto second = parse_web_address(first->href());
    ASSERT_TRUE(second.has_value()) << first->href();
    EXPECT_EQ(second->href(), first->href());
  }
}

TEST(WebAddress, HandlesLongInputs) {
  const std::string long_path = "https://a.test/" + std::string(1 << 20, 'x') + "?" + std::string(1 << 16, ' ') + "q";
  const auto address = parse_web_address(long_path);
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->path().size(), (1u << 20) + 1);
  EXPECT_EQ(address->query()->size(), (3u << 16) + 1);

  const std::string deep = "https://a.test" + [] {
    std::string dots;
    for (int i = 0; i < 100000; ++i) dots += "/..";
    return dots;
  }();
  EXPECT_EQ(parse_web_address(deep)->href(), "https://a.test/");
  EXPECT_FALSE(parse_web_address("https://" + std::string(100000, '[')).has_value());
}

}  // namespace
