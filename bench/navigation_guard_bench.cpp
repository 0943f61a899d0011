// Cost of the navigation policy's decision next to the parse that comes before it: the
// same addresses (typical pages of the listed hosts, which stay, and outside addresses,
// which the decision refuses before any hand-over) are parsed, then decided. Prints
// the time per pass of each and the ratio (how many decisions fit in one parse).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "maker_values.hpp"
#include "shell/navigation_allowlist.hpp"
#include "support/web_address.hpp"

namespace {

std::vector<std::string> typical_addresses(std::size_t count) {
  const std::string hosts[] = {std::string(oltrevan::maker::trading_host),
                               std::string(oltrevan::maker::service_api_host),
                               "localhost:5173",
                               std::string(oltrevan::maker::asset_origin_host),
                               "www.example.com",
                               "cdn.static.example.net"};
  static const char* const schemes[] = {"https://", "https://", "https://", "http://", "about:", "data:", "mailto:"};
  static const char* const words[] = {"conta", "ordens", "carteira", "grafico", "ativos", "extrato", "index.html"};
  std::mt19937 random(2024);
  const auto pick = [&random](const auto& table) { return table[random() % std::size(table)]; };
  std::vector<std::string> addresses;
  addresses.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string scheme = pick(schemes);
    std::string address = scheme;
    if (scheme == "about:") {
      address += "blank";
    } else if (scheme == "data:") {
      address += "text/plain,ola";
    } else if (scheme == "mailto:") {
      address += "suporte@example.com";
    } else {
      address += pick(hosts);
      for (int s = 0, n = 1 + static_cast<int>(random() % 3); s < n; ++s) address += std::string("/") + pick(words);
      if (random() % 2 == 0) address += "?id=" + std::to_string(random() % 100000);
    }
    addresses.push_back(std::move(address));
  }
  return addresses;
}

template <typename Step>
double best_seconds(int rounds, Step step) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<std::string> inputs = typical_addresses(20000);
  std::vector<support::WebAddress> parsed;
  parsed.reserve(inputs.size());
  for (const auto& input : inputs) parsed.push_back(*support::parse_web_address(input));

  std::size_t kept = 0;
  std::size_t allowed = 0;
  const double parse = best_seconds(15, [&] {
    for (const auto& input : inputs) kept += support::parse_web_address(input).has_value() ? 1 : 0;
  });
  const double decide = best_seconds(15, [&] {
    allowed = 0;
    for (const auto& address : parsed) allowed += oltrevan::navigation_allowed(address) ? 1 : 0;
  });
  std::printf("%zu addresses, %zu allowed (%zu parses counted)\n", parsed.size(), allowed, kept);
  std::printf("parse:  %.3f ms per pass\n", parse * 1e3);
  std::printf("decide: %.3f ms per pass\n", decide * 1e3);
  std::printf("ratio parse/decide: %.1f\n", parse / decide);
  return 0;
}
