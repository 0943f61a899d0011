// The navigation policy over one table of addresses: what stays in the main window,
// and what goes, with its full serialized text, to the system's default handler.
#include "shell/navigation_guard.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "components/opener/system_launcher.hpp"
#include "framework/asset_provider.hpp"
#include "framework/testing.hpp"
#include "maker_values.hpp"
#include "support/web_address.hpp"

namespace {

using framework::internal_scheme;
using oltrevan::maker::asset_origin_host;
using oltrevan::maker::service_api_host;
using oltrevan::maker::trading_host;

struct Case {
  std::string input;        // as the engine reports it, before parsing
  bool stays;               // the verdict: true navigates, false is cancelled
  std::string handed_over;  // for refusals, the text the system's handler receives; empty: handed to nobody
};

Case stays(std::string input) { return {std::move(input), true, {}}; }
Case leaves(std::string input, std::string handed_over) { return {std::move(input), false, std::move(handed_over)}; }
Case leaves(std::string input) {
  std::string same = input;
  return leaves(std::move(input), std::move(same));
}
// Refused and handed to nobody.
Case kept_from_everyone(std::string input) { return {std::move(input), false, {}}; }

std::size_t hand_overs_of(const Case& c) { return c.stays || c.handed_over.empty() ? 0u : 1u; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The same length, one byte different: only a whole comparison tells it apart.
std::string one_byte_off(std::string_view host) {
  std::string out(host);
  out.front() = out.front() == 'q' ? 'z' : 'q';
  return out;
}

std::vector<Case> navigation_cases() {
  std::vector<Case> cases;
  const std::string listed[] = {"localhost", std::string(asset_origin_host), std::string(service_api_host),
                                std::string(trading_host)};
  for (const std::string& host : listed) {
    for (const std::string scheme : {"http", "https"}) {
      const std::string at = scheme + "://";
      cases.push_back(stays(at + host));
      cases.push_back(stays(at + host + "/"));
      cases.push_back(stays(at + host + ":8443/conta/ordens?ativo=PETR4&lado=compra#topo"));
      cases.push_back(stays(at + host + ":1/"));
      cases.push_back(stays(at + "usuario:senha@" + host + "/painel"));
      cases.push_back(stays(at + "usuario@" + host + ":65535/?#"));
      cases.push_back(stays(upper(scheme) + "://" + upper(host) + "/Caminho?Q=1#F"));
      cases.push_back(stays(at + host + "#somente-fragmento"));
      cases.push_back(leaves(at + "www." + host + "/a", at + "www." + host + "/a"));
      cases.push_back(leaves(at + host + "./", at + host + "./"));
      cases.push_back(leaves(at + host + ".:8443/a?b#c", at + host + ".:8443/a?b#c"));
      cases.push_back(leaves(at + host + "x/", at + host + "x/"));
      cases.push_back(leaves(at + one_byte_off(host) + "/", at + one_byte_off(host) + "/"));
      cases.push_back(leaves(at + host + ".example.com/", at + host + ".example.com/"));
      cases.push_back(leaves(at + host + "@example.com/x", at + host + "@example.com/x"));
      cases.push_back(leaves(at + "example.com/?volta=" + host, at + "example.com/?volta=" + host));
      cases.push_back(leaves(at + "example.com/#" + host, at + "example.com/#" + host));
      cases.push_back(
          leaves(upper(scheme) + "://WWW." + upper(host) + "/Caminho?Q=1#F", at + "www." + host + "/Caminho?Q=1#F"));
    }
    // Listed hosts under schemes that do not reach hosts through the list.
    cases.push_back(leaves("ws://" + host + "/canal"));
    cases.push_back(leaves("wss://" + host + "/canal"));
    cases.push_back(leaves("ftp://" + host + "/pub/"));
    cases.push_back(leaves("httpx://" + host + "/"));
    cases.push_back(leaves("htt://" + host + "/"));
  }

  const std::vector<Case> fixed = {
      // A local development server on any port of localhost.
      stays("http://localhost:5173/"),
      stays("http://localhost:47801/outra-pagina.html"),
      // Numeric loopback addresses are not "localhost".
      leaves("http://127.0.0.1/"),
      leaves("http://127.0.0.1:47801/pagina?x=1#y"),
      leaves("http://2130706433/", "http://127.0.0.1/"),
      leaves("http://[::1]/"),
      leaves("https://[0:0:0:0:0:0:0:1]:8443/a", "https://[::1]:8443/a"),
      // Internationalised hosts reach the guard in their ASCII form and are refused.
      leaves("https://bücher.example/", "https://xn--bcher-kva.example/"),
      leaves("https://lócalhost/", "https://xn--lcalhost-v3a/"),
      leaves("https://LOCALHOŞT:3000/a", "https://xn--localhot-twb:3000/a"),
      // Other hosts, of every length.
      leaves("https://example.com/"),
      leaves("https://a/"),
      leaves("http://localhos/"),
      leaves("HTTPS://Example.COM:443/Path?Q#F", "https://example.com/Path?Q#F"),
      leaves("https://usuario:senha@example.com:8080/a?b=c#d"),
      // Schemes allowed whatever follows them.
      stays("data:text/html,<p>ol%C3%A1</p>"),
      stays("data:,"),
      stays("DATA:text/plain;base64,b2k="),
      // A blob address stays only when the address of the origin it carries would
      // itself stay; any other goes to nobody (it means nothing outside the engine).
      stays("blob:http://localhost:47801/4b1c2d3e-0000-4000-8000-000000000000"),
      stays("blob:https://" + std::string(trading_host) + "/4b1c2d3e-0000-4000-8000-000000000000"),
      stays("BLOB:HTTPS://" + upper(service_api_host) + ":8443/f"),
      stays("blob:" + std::string(internal_scheme) + "://localhost/f"),
      stays("blob:" + std::string(internal_scheme) + "://" + std::string(asset_origin_host) + "/f#x"),
      kept_from_everyone("blob:https://example.com/4b1c2d3e-0000-4000-8000-000000000000"),
      kept_from_everyone("blob:http://127.0.0.1:47803/4b1c2d3e-0000-4000-8000-000000000000"),
      kept_from_everyone("blob:https://www." + std::string(trading_host) + "/f"),
      kept_from_everyone("blob:https://localhost.example.com/f"),
      kept_from_everyone("blob:https://localhost@example.com/f"),
      kept_from_everyone("blob:http://example.com/?volta=localhost"),
      kept_from_everyone("blob:null/4b1c2d3e-0000-4000-8000-000000000000"),
      kept_from_everyone("blob:data:text/html,oi"),
      kept_from_everyone("blob:about:blank"),
      kept_from_everyone("blob:blob:http://localhost/f"),
      kept_from_everyone("blob:file:///etc/passwd"),
      kept_from_everyone("blob:mailto:suporte@oltrevan.com.br"),
      kept_from_everyone("blob:"),
      kept_from_everyone("blob:localhost/f"),
      stays("about:blank"),
      stays("about:srcdoc"),
      stays("ABOUT:BLANK"),
      stays(std::string(internal_scheme) + "://localhost/x"),
      stays(std::string(internal_scheme) + "://localhost/index.html?a#b"),
      stays(upper(internal_scheme) + "://example.com/"),
      stays(std::string(internal_scheme) + ":qualquer-coisa"),
      // Local files would be opened or run by the system's handler: nobody gets them.
      kept_from_everyone("file:///etc/passwd"),
      kept_from_everyone("file://servidor/compartilhado/a.txt"),
      kept_from_everyone("FILE:///home/usuario/programa.desktop"),
      // Every other scheme goes to the system as it is.
      leaves("mailto:suporte@oltrevan.com.br?subject=Ajuda%20com%20ordens"),
      leaves("MAILTO:Suporte@Oltrevan.com.br", "mailto:Suporte@Oltrevan.com.br"),
      leaves("tel:+55-11-99999-0000"),
      leaves("ftp://ftp.example.com/pub/arquivo.zip"),
      leaves("javascript:alert(document.cookie)"),
      leaves("JavaScript:void(0)", "javascript:void(0)"),
      leaves("oltrevan-extra:abrir?conta=1"),
      leaves("x:y"),
      leaves("dat:a"),
      leaves("abou:t"),
      leaves("datas:a"),
      leaves("blobby:a"),
      leaves("abouts:blank"),
      leaves("chrome://settings/"),
      leaves("view-source:https://" + std::string(trading_host) + "/",
             "view-source:https://" + std::string(trading_host) + "/"),
  };
  cases.insert(cases.end(), fixed.begin(), fixed.end());
  return cases;
}

struct HandOver {
  std::string address;
  std::optional<std::string> program;
};

// An application whose SystemLauncher records what it is given instead of opening it,
// and answers with `answer`.
class GuardedApplication {
 public:
  explicit GuardedApplication(std::expected<void, support::TextError> answer = {}) : app_(make_app(answer)) {}

  const framework::ApplicationHandle& handle() const { return app_.handle(); }
  const std::vector<HandOver>& hand_overs() const { return *hand_overs_; }
  void forget_hand_overs() { hand_overs_->clear(); }

 private:
  framework::testing::TestApplication make_app(std::expected<void, support::TextError> answer) {
    std::vector<std::unique_ptr<framework::Component>> components;
    components.push_back(std::make_unique<components::SystemLauncher>(
        [record = hand_overs_, answer](const std::string& address, const std::optional<std::string>& program) {
          record->push_back({address, program});
          return answer;
        }));
    return framework::testing::TestApplication({}, std::move(components));
  }

  std::shared_ptr<std::vector<HandOver>> hand_overs_ = std::make_shared<std::vector<HandOver>>();
  framework::testing::TestApplication app_;
};

support::WebAddress parsed(const std::string& input) {
  auto address = support::parse_web_address(input);
  EXPECT_TRUE(address.has_value()) << input << ": " << address.error().display_text();
  return address.value_or(support::WebAddress{});
}

TEST(NavigationGuard, DecidesEveryAddressOfTheTableAndHandsRefusalsOverWhole) {
  GuardedApplication app;
  for (const Case& c : navigation_cases()) {
    SCOPED_TRACE(c.input);
    const support::WebAddress address = parsed(c.input);
    app.forget_hand_overs();
    EXPECT_EQ(oltrevan::navigation_guard(app.handle(), address), c.stays);
    if (hand_overs_of(c) == 0) {
      EXPECT_TRUE(app.hand_overs().empty());
    } else {
      ASSERT_EQ(app.hand_overs().size(), 1u);
      EXPECT_EQ(app.hand_overs()[0].address, c.handed_over);
      EXPECT_EQ(app.hand_overs()[0].address, address.href());
      EXPECT_EQ(app.hand_overs()[0].program, std::nullopt);
    }
  }
}

TEST(NavigationGuard, ConsumingFormDecidesTheSameWay) {
  GuardedApplication app;
  for (const Case& c : navigation_cases()) {
    SCOPED_TRACE(c.input);
    const support::WebAddress address = parsed(c.input);
    app.forget_hand_overs();
    EXPECT_EQ(oltrevan::navigation_guard_once(app.handle().clone_application_handle(), address), c.stays);
    ASSERT_EQ(app.hand_overs().size(), hand_overs_of(c));
    if (hand_overs_of(c) == 1) {
      EXPECT_EQ(app.hand_overs()[0].address, c.handed_over);
    }
  }
}

TEST(NavigationGuard, StaysCancelledWhenTheSystemCannotOpenTheAddress) {
  GuardedApplication app(std::unexpected(std::string("no handler for this address")));
  for (const Case& c : navigation_cases()) {
    SCOPED_TRACE(c.input);
    const support::WebAddress address = parsed(c.input);
    app.forget_hand_overs();
    EXPECT_EQ(oltrevan::navigation_guard(app.handle(), address), c.stays);
    EXPECT_EQ(app.hand_overs().size(), hand_overs_of(c));
  }
}

TEST(NavigationGuard, RefusesAnAddressWithoutScheme) {
  GuardedApplication app;
  const support::WebAddress no_scheme;
  ASSERT_TRUE(no_scheme.scheme().empty());
  EXPECT_FALSE(oltrevan::navigation_guard(app.handle(), no_scheme));
  ASSERT_EQ(app.hand_overs().size(), 1u);
  EXPECT_EQ(app.hand_overs()[0].address, no_scheme.href());
}

TEST(NavigationGuard, AllowsWithoutAllocating) {
  GuardedApplication app;
  for (const Case& c : navigation_cases()) {
    if (!c.stays) continue;
    SCOPED_TRACE(c.input);
    const support::WebAddress address = parsed(c.input);
    // A blob address's carried address is parsed, which allocates.
    if (address.scheme() == "blob") continue;
    testing_support::AllocationCounter allocations;
    const bool verdict = oltrevan::navigation_guard(app.handle(), address);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_TRUE(verdict);
  }
}

TEST(AllocationCounter, SeesAllocationsOnThisThread) {
  testing_support::AllocationCounter allocations;
  auto text = std::make_unique<std::string>(64, 'x');
  EXPECT_GE(allocations.count(), 2u);
}

}  // namespace
