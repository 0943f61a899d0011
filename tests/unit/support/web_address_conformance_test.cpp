// Every case of web-platform-tests' URL data: urltestdata.json (href and every
// component, or failure), toascii.json and IdnaTestV2.json (each domain parsed as
// "https://" + domain + "/x").
#include <gtest/gtest.h>
#include <unicode/uvernum.h>

#include <iostream>
#include <map>
#include <span>
#include <string>

#include "support/web_address.hpp"
#include "web_address_test_data.hpp"

namespace {

using support::parse_web_address;
using support::WebAddress;

// Cases that cannot pass, keyed by file and input, each with its reason. A listed case
// that starts passing is reported too, so that the table stays true.
struct KnownFailure {
  // The file name as the test data is loaded, the exact input key, and the reason printed.
  const char* file;
  const char* input;
  const char* reason;
};
constexpr const char* newer_unicode =
    "a CJK Unified Ideographs Extension J character, new in Unicode 17; the ICU in use has older Unicode data, "
    "where it is unassigned and so disallowed";
// The closing null row keeps the array non-empty when the ICU block drops out; lookups skip it by
// its null file.
constexpr KnownFailure known_failures[] = {
#if U_ICU_VERSION_MAJOR_NUM < 78  // ICU 78 brings Unicode 17
    {"IdnaTestV2.json", "\U0003293120.\u97f3.\ua8661.", newer_unicode},
    {"IdnaTestV2.json", "\U00032b9a9\ua369\u17d3.ss", newer_unicode},
    {"IdnaTestV2.json", "\U00032b9a9\ua369\u17d3.SS", newer_unicode},
#endif
    {nullptr, nullptr, nullptr},  // keeps the table non-empty
};

// Linear scan; returns the matching reason, or nullptr when the case is not listed.
const char* known_failure_reason(std::string_view file, std::string_view input) {
  for (const auto& known : known_failures) {
    if (known.file != nullptr && file == known.file && input == known.input) return known.reason;
  }
  return nullptr;
}

// The port in decimal, or empty when the address has none, as the port component is written.
std::string port_text(const WebAddress& address) {
  return address.port() ? std::to_string(*address.port()) : std::string();
}

// An absent text and an empty one both give "", so the prefix never stands alone in search or
// hash.
std::string prefixed(std::optional<std::string_view> text, char prefix) {
  if (!text || text->empty()) return {};
  return prefix + std::string(*text);
}

std::string origin_of(const WebAddress& address) {
  const std::string_view scheme = address.scheme();
  if (scheme == "blob") {
    const auto inner = parse_web_address(address.path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return origin_of(*inner);
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string origin = std::string(scheme) + "://" + std::string(address.host());
    if (address.port()) origin += ":" + port_text(address);
    return origin;
  }
  return "null";
}

// Empty when the address matches every expected component, else what differs.
std::string compare_components(const WebAddress& address, const nlohmann::json& expected) {
  const std::string port = port_text(address);
  const std::string hostname(address.host());
  // Built as the URL API shows them: protocol ends in a colon, host adds ":port" only when there
  // is one.
  const std::map<std::string, std::string> actual = {
      {"href", address.href()},
      {"protocol", std::string(address.scheme()) + ":"},
      {"username", std::string(address.username())},
      {"password", std::string(address.password())},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", std::string(address.path())},
      {"search", prefixed(address.query(), '?')},
      {"hash", prefixed(address.fragment(), '#')},
      {"origin", origin_of(address)},
  };
  std::string differences;
  for (const auto& [name, value] : actual) {
    // Only components named in the expected object are compared, so the domain tests can check a
    // subset.
    if (!expected.contains(name)) continue;
    const std::string want = expected[name].get<std::string>();
    if (value != want) differences += " " + name + ": got \"" + value + "\", want \"" + want + "\";";
  }
  return differences;
}

// A failure without a base and without "relativeTo" never parses, whatever the base;
// one marked "non-opaque-path-base" still fails against a base with an opaque path.
std::string fails_against_other_bases(const std::string& input, const std::string& relative_to) {
  // Bases of several kinds, special, file, non-special with host or without, and opaque; the
  // second list holds only opaque-path bases.
  static const char* const any_bases[] = {"https://user@example.org:8080/dir/file?q#f", "file:///C:/dir/",
                                          "web+demo://host/dir/", "web+demo:/dir/", "about:blank"};
  static const char* const opaque_path_bases[] = {"about:blank", "mailto:someone@example.org?subject=x"};
  std::string problem;
  // A failure marked any-base gets no further checks here.
  if (relative_to == "any-base") return problem;
  for (const char* base_text : relative_to.empty() ? std::span<const char* const>(any_bases)
                                                   : std::span<const char* const>(opaque_path_bases)) {
    const auto base = parse_web_address(base_text);
    const auto address = parse_web_address(input, &*base);
    if (address) problem += " parses against " + std::string(base_text) + " as \"" + address->href() + "\";";
  }
  return problem;
}

// Counts per data file: passed, failed but listed, all cases seen, and empty domains skipped.
struct Tally {
  int passed = 0;
  int known = 0;
  int total = 0;
  int skipped = 0;
};

// Records one case's outcome against the table; problem is empty when it passed.
void record(Tally& tally, std::string_view file, const std::string& input, const std::string& problem) {
  ++tally.total;
  const char* reason = known_failure_reason(file, input);
  if (problem.empty()) {
    ++tally.passed;
    // A listed case that passes fails the test, so the known-failure table must be trimmed.
    EXPECT_EQ(reason, nullptr) << file << ": listed as failing (" << reason << ") but passes: " << input;
  } else if (reason != nullptr) {
    ++tally.known;
  } else {
    ADD_FAILURE() << file << ": " << input << ":" << problem;
  }
}

void print_tally(std::string_view file, const Tally& tally) {
  std::cout << file << ": " << tally.passed << " of " << tally.total << " cases pass, " << tally.known
            << " listed as known failures";
  if (tally.skipped > 0) std::cout << ", " << tally.skipped << " skipped (empty domain)";
  std::cout << "\n";
}

TEST(WebAddressConformance, UrlTestData) {
  const auto data = web_address_test::load_test_data("urltestdata.json");
  Tally tally;
  for (const auto& test : data) {
    // Entries that are not objects carry no case and are skipped.
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    // Empty for no base; otherwise the base's own parse result, which may be an error.
    std::optional<std::expected<WebAddress, support::TextError>> base;
    if (test["base"].is_string()) base = parse_web_address(test["base"].get<std::string>());
    // The key includes the base, so one input against different bases stays a distinct case.
    std::string key = input;
    if (base) key += " against " + test["base"].get<std::string>();

    std::string problem;
    if (base && !*base) {
      problem = " the base does not parse: " + base->error().display_text();
    } else {
      const auto address = parse_web_address(input, base ? &**base : nullptr);
      if (test.value("failure", false)) {
        if (address) problem = " parses as \"" + address->href() + "\" but must fail";
        // Only failures given without a base are also tried against the other bases.
        if (!base) problem += fails_against_other_bases(input, test.value("relativeTo", ""));
      } else if (!address) {
        problem = " fails (" + address.error().display_text() + ") but must parse as " + test["href"].dump();
      } else {
        problem = compare_components(*address, test);
      }
    }
    record(tally, "urltestdata.json", key, problem);
  }
  print_tally("urltestdata.json", tally);
}

// A domain goes through the host parser inside an https address.
void run_domain_cases(const char* file, bool skip_empty_input) {
  const auto data = web_address_test::load_test_data(file);
  Tally tally;
  for (const auto& test : data) {
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    // An empty domain cannot be put in an address: "https:///x" has the host "x".
    if (skip_empty_input && input.empty()) {
      ++tally.skipped;
      continue;
    }
    // The domain becomes the host of an https address, so it goes through the host parser.
    const auto address = parse_web_address("https://" + input + "/x");
    std::string problem;
    // A null output means the domain must be refused.
    if (test["output"].is_null()) {
      if (address) problem = " parses as \"" + address->href() + "\" but must fail";
    } else {
      const std::string output = test["output"].get<std::string>();
      if (!address) {
        problem = " fails (" + address.error().display_text() + ") but must give \"" + output + "\"";
      } else {
        // Only these four components are compared; the scheme and path are fixed by the wrapper.
        const nlohmann::json expected = {
            {"href", "https://" + output + "/x"}, {"host", output}, {"hostname", output}, {"pathname", "/x"}};
        problem = compare_components(*address, expected);
      }
    }
    record(tally, file, input, problem);
  }
  print_tally(file, tally);
}

TEST(WebAddressConformance, ToAscii) { run_domain_cases("toascii.json", false); }

// Only this file skips empty inputs; toascii.json runs every case.
TEST(WebAddressConformance, IdnaTestV2) { run_domain_cases("IdnaTestV2.json", true); }

}  // namespace
