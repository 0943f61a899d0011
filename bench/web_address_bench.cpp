// Throughput of the web address parser against GLib's g_uri_parse on the same inputs:
// the URL conformance inputs plus a few thousand typical https addresses. Prints each
// one's time per pass and the ratio (above 1 means the web address parser is faster).
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../tests/unit/support/web_address_test_data.hpp"
#include "support/web_address.hpp"

namespace {

std::vector<std::string> conformance_inputs() {
  std::vector<std::string> inputs;
  for (const auto& test : web_address_test::load_test_data("urltestdata.json")) {
    if (test.is_object()) inputs.push_back(test["input"].get<std::string>());
  }
  for (const char* file : {"toascii.json", "IdnaTestV2.json"}) {
    for (const auto& test : web_address_test::load_test_data(file)) {
      if (test.is_object()) inputs.push_back("https://" + test["input"].get<std::string>() + "/x");
    }
  }
  return inputs;
}

std::vector<std::string> typical_https_inputs(std::size_t count) {
  static const char* const hosts[] = {"app.oltrevan.com.br", "api.brisemont.com",      "download.brisemont.com",
                                      "www.example.com",     "cdn.static.example.net", "Login.Example.ORG"};
  static const char* const words[] = {"conta", "ordens",    "carteira", "grafico",    "ativos", "v2",         "static",
                                      "js",    "relatorio", "extrato",  "index.html", "app.js", "latest.json"};
  std::mt19937 random(12345);
  const auto pick = [&random](const auto& table) { return table[random() % (sizeof table / sizeof table[0])]; };
  std::vector<std::string> inputs;
  inputs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string address = "https://";
    address += pick(hosts);
    if (random() % 8 == 0) address += ":" + std::to_string(1024 + random() % 60000);
    const int segments = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < segments; ++s) {
      address += '/';
      address += pick(words);
    }
    if (random() % 2 == 0) address += "?id=" + std::to_string(random() % 100000) + "&sort=asc&q=a%20b";
    if (random() % 4 == 0) address += "#secao-" + std::to_string(random() % 10);
    inputs.push_back(std::move(address));
  }
  return inputs;
}

template <typename Parse>
double seconds_for_one_pass(const std::vector<std::string>& inputs, Parse parse) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t successes = 0;
  for (const auto& input : inputs) successes += parse(input) ? 1 : 0;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (successes == 0) std::puts("(nothing parsed)");
  return elapsed.count();
}

bool parse_ours(const std::string& input) { return support::parse_web_address(input).has_value(); }

bool parse_glib(const std::string& input) {
  GUri* uri = g_uri_parse(input.c_str(),
                          static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
  if (uri == nullptr) return false;
  g_uri_unref(uri);
  return true;
}

void compare(const char* name, const std::vector<std::string>& inputs) {
  // Alternating passes, the best of each, so that a busy machine disturbs both alike.
  double ours = 1e9, glib = 1e9;
  for (int round = 0; round < 15; ++round) {
    ours = std::min(ours, seconds_for_one_pass(inputs, parse_ours));
    glib = std::min(glib, seconds_for_one_pass(inputs, parse_glib));
  }
  std::printf("%-22s %6zu inputs: web address %8.3f ms, g_uri_parse %8.3f ms, ratio %.2f\n", name, inputs.size(),
              ours * 1e3, glib * 1e3, glib / ours);
}

}  // namespace

int main() {
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  std::puts("note: an unoptimized or sanitized build; build with -O2 and no sanitizers for a meaningful ratio");
#endif
  const auto conformance = conformance_inputs();
  const auto typical = typical_https_inputs(5000);
  std::vector<std::string> all = conformance;
  all.insert(all.end(), typical.begin(), typical.end());
  compare("conformance inputs", conformance);
  compare("typical https", typical);
  compare("all", all);
  return 0;
}
