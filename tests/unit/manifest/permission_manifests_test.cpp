/*
 * Checks the permission manifest table returned by build_permission_manifests. It covers the set
 * of keys and their order, the entry counts and default-set sizes, the shape every entry shares,
 * and the rule pairing allow and deny entries with command names. It also covers the few
 * exceptions to those rules and the access authority built on top of the table. The table is built
 * once and shared by every test through table(), so the tests do not depend on the order they run
 * in.
 */
#include "manifest/permission_manifests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using framework::PermissionEntry;
using framework::PermissionManifest;
using oltrevan::manifest::build_access_authority;
using oltrevan::manifest::build_permission_manifests;

// A function-local static, so the table is built on first use and not again by later tests.
const framework::PermissionManifestTable& table() {
  static const framework::PermissionManifestTable built = build_permission_manifests();
  return built;
}

// Looks up with at, so a missing key or identifier ends the test rather than yielding an empty
// manifest.
const PermissionManifest& manifest(const std::string& key) { return table().at(key); }

const PermissionEntry& entry(const std::string& key, const std::string& identifier) {
  return manifest(key).permissions.at(identifier);
}

using Texts = std::vector<std::string>;

// Keys compare bytewise, so "core" comes before "core:app" as its prefix, and every "core:" key
// comes before "dialog".
TEST(PermissionManifests, HoldTheFifteenManifestsInKeyOrder) {
  Texts keys;
  for (const auto& [key, manifest] : table()) keys.push_back(key);
  EXPECT_EQ(keys, (Texts{"core", "core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                         "core:tray", "core:webview", "core:window", "dialog", "opener", "process", "updater",
                         "window-state"}));
}

TEST(PermissionManifests, EntriesPerManifestAndDefaultSetSizes) {
  struct Expected {
    std::string key;
    std::size_t entries;
    std::size_t default_members;
  };
  // The entry counts add up to 379, the total checked by CountAllEntriesByKind. "core" has no
  // entries of its own, but nine default members that name other manifests' default sets.
  const Expected expected[] = {
      {"core", 0, 9},          {"core:app", 36, 8},      {"core:event", 8, 4},     {"core:image", 10, 5},
      {"core:menu", 44, 22},   {"core:path", 18, 9},     {"core:resources", 2, 1}, {"core:tray", 32, 16},
      {"core:webview", 36, 4}, {"core:window", 158, 28}, {"dialog", 10, 3},        {"opener", 7, 3},
      {"process", 4, 2},       {"updater", 8, 4},        {"window-state", 6, 3},
  };
  for (const auto& [key, entries, members] : expected) {
    SCOPED_TRACE(key);
    const auto& m = manifest(key);
    EXPECT_EQ(m.permissions.size(), entries);
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->members.size(), members);
  }
}

TEST(PermissionManifests, CountAllEntriesByKind) {
  std::size_t total = 0, one_allowed = 0, one_denied = 0, scoped_without_command = 0;
  for (const auto& [key, m] : table()) {
    for (const auto& [id, e] : m.permissions) {
      ++total;
      if (e.commands_allowed.size() == 1 && e.commands_denied.empty() && !e.allowed_scope) ++one_allowed;
      if (e.commands_denied.size() == 1 && e.commands_allowed.empty() && !e.allowed_scope) ++one_denied;
      if (e.commands_allowed.empty() && e.commands_denied.empty() && e.allowed_scope) ++scoped_without_command;
    }
  }
  // 189 + 189 + 1 = 379, so every entry falls into exactly one kind: a lone allowed command, a
  // lone denied command, or a scope with no command.
  EXPECT_EQ(total, 379u);
  EXPECT_EQ(one_allowed, 189u);
  EXPECT_EQ(one_denied, 189u);
  EXPECT_EQ(scoped_without_command, 1u);
}

// Only the opener's allow-default-urls entry may carry an allowed scope. Every other optional
// field is expected to be absent in every manifest.
TEST(PermissionManifests, EveryManifestHasTheSameShape) {
  for (const auto& [key, m] : table()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_FALSE(m.global_scope_schema.has_value());
    EXPECT_TRUE(m.permission_sets.empty());
    for (const auto& [id, e] : m.permissions) {
      SCOPED_TRACE(id);
      EXPECT_EQ(id, e.identifier);
      EXPECT_FALSE(e.description.has_value());
      EXPECT_FALSE(e.denied_scope.has_value());
      EXPECT_FALSE(e.platforms.has_value());
      EXPECT_FALSE(e.version.has_value());
      if (id != "allow-default-urls") {
        EXPECT_FALSE(e.allowed_scope.has_value());
      }
    }
  }
}

// Entries iterate in byte order of their identifiers, not in the order the default sets list them.
TEST(PermissionManifests, EntriesFollowTheBytesOfTheirIdentifiers) {
  for (const auto& [key, m] : table()) {
    Texts ids;
    for (const auto& [id, e] : m.permissions) ids.push_back(id);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << key;
  }
  // A shorter identifier comes before a longer one with the same beginning.
  const auto& window = manifest("core:window").permissions;
  EXPECT_LT(std::distance(window.begin(), window.find("allow-set-size")),
            std::distance(window.begin(), window.find("allow-set-size-constraints")));
  Texts head;
  // Stops after four items without checking the end, which holds because core:window has 158
  // entries.
  for (auto it = window.begin(); head.size() < 4; ++it) head.push_back(it->first);
  EXPECT_EQ(head, (Texts{"allow-activity-name", "allow-available-monitors", "allow-center", "allow-close"}));
}

TEST(PermissionManifests, PairRuleWritesUnderscoresAsHyphens) {
  const auto& allow = entry("core:window", "allow-set-title-bar-style");
  EXPECT_EQ(allow.commands_allowed, Texts{"set_title_bar_style"});
  EXPECT_TRUE(allow.commands_denied.empty());
  const auto& deny = entry("core:window", "deny-set-title-bar-style");
  EXPECT_TRUE(deny.commands_allowed.empty());
  EXPECT_EQ(deny.commands_denied, Texts{"set_title_bar_style"});
}

// "allow-" is six characters and "deny-" five, so the substr calls give the command part. For
// example, allow-set-title-bar-style looks for deny-set-title-bar-style. allow-ask and
// allow-confirm are exempt from the name check because they grant "message". Entries without
// commands, such as allow-default-urls, skip both checks.
TEST(PermissionManifests, EveryPairedEntryNamesItsCommand) {
  for (const auto& [key, m] : table()) {
    for (const auto& [id, e] : m.permissions) {
      if (!e.commands_allowed.empty()) {
        std::string expected = e.commands_allowed[0];
        std::replace(expected.begin(), expected.end(), '_', '-');
        if (id != "allow-ask" && id != "allow-confirm") {
          EXPECT_EQ(id, "allow-" + expected) << key;
        }
        EXPECT_TRUE(m.permissions.contains("deny-" + id.substr(6))) << key << " " << id;
      }
      if (!e.commands_denied.empty()) {
        EXPECT_TRUE(m.permissions.contains("allow-" + id.substr(5))) << key << " " << id;
      }
    }
  }
}

TEST(PermissionManifests, FrameworkVersionCommandSortsBetweenItsNeighbours) {
  const auto& app = manifest("core:app").permissions;
  EXPECT_EQ(entry("core:app", "allow-toolkit-version").commands_allowed, Texts{"toolkit_version"});
  EXPECT_EQ(entry("core:app", "deny-toolkit-version").commands_denied, Texts{"toolkit_version"});
  // Distance from begin gives an entry's rank in the sorted map. "allow-s..." < "allow-t..." <
  // "allow-v...", so toolkit_version sits between its neighbours.
  auto position = [&](const char* id) { return std::distance(app.begin(), app.find(id)); };
  EXPECT_EQ(position("allow-supports-multiple-windows") + 1, position("allow-toolkit-version"));
  EXPECT_EQ(position("allow-toolkit-version") + 1, position("allow-version"));
}

TEST(PermissionManifests, DialogAskAndConfirmGovernTheMessageCommand) {
  Texts ids;
  for (const auto& [id, e] : manifest("dialog").permissions) ids.push_back(id);
  // Ten entries, as given for dialog in the size table, even though ask, confirm and message all
  // govern a single command.
  EXPECT_EQ(ids, (Texts{"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save", "deny-ask",
                        "deny-confirm", "deny-message", "deny-open", "deny-save"}));
  for (const char* id : {"allow-ask", "allow-confirm"}) {
    EXPECT_EQ(entry("dialog", id).commands_allowed, Texts{"message"});
    EXPECT_TRUE(entry("dialog", id).commands_denied.empty());
  }
  for (const char* id : {"deny-ask", "deny-confirm"}) {
    EXPECT_TRUE(entry("dialog", id).commands_allowed.empty());
    EXPECT_EQ(entry("dialog", id).commands_denied, Texts{"message"});
  }
}

TEST(PermissionManifests, OpenerDefaultUrlsIsScopedWithoutCommandsOrDenyTwin) {
  Texts ids;
  for (const auto& [id, e] : manifest("opener").permissions) ids.push_back(id);
  EXPECT_EQ(ids, (Texts{"allow-default-urls", "allow-open-path", "allow-open-url", "allow-reveal-item-in-dir",
                        "deny-open-path", "deny-open-url", "deny-reveal-item-in-dir"}));
  const auto& scoped = entry("opener", "allow-default-urls");
  EXPECT_TRUE(scoped.commands_allowed.empty());
  EXPECT_TRUE(scoped.commands_denied.empty());
  ASSERT_TRUE(scoped.allowed_scope.has_value());
  // Compared as JSON values, so the four URL patterns must match in both content and order.
  EXPECT_EQ(nlohmann::json(*scoped.allowed_scope),
            nlohmann::json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

TEST(PermissionManifests, AllowNewOfImagesAndMenusAreDifferentEntries) {
  const auto& image = entry("core:image", "allow-new");
  const auto& menu = entry("core:menu", "allow-new");
  // The same identifier in two manifests gives two separate objects, so lookups need the manifest
  // key as well as the identifier.
  EXPECT_NE(&image, &menu);
  EXPECT_EQ(image.commands_allowed, Texts{"new"});
  EXPECT_EQ(menu.commands_allowed, Texts{"new"});
  // Each is found only through its own manifest, next to its own neighbours.
  EXPECT_TRUE(manifest("core:image").permissions.contains("allow-rgba"));
  EXPECT_FALSE(manifest("core:menu").permissions.contains("allow-rgba"));
  EXPECT_TRUE(manifest("core:menu").permissions.contains("allow-popup"));
  EXPECT_FALSE(manifest("core:image").permissions.contains("allow-popup"));
}

TEST(PermissionManifests, DefaultSetMembersNameEntriesOfTheirOwnManifest) {
  for (const auto& [key, m] : table()) {
    SCOPED_TRACE(key);
    std::set<std::string> seen;
    // Uses default_set without checking it, relying on every manifest having one, as
    // EntriesPerManifestAndDefaultSetSizes asserts.
    for (const auto& member : m.default_set->members) {
      EXPECT_TRUE(seen.insert(member).second) << "repeated member " << member;
      if (key == "core") {
        ASSERT_TRUE(member.ends_with(":default")) << member;
        // Strips the eight characters of ":default". For example, "core:path:default" leaves
        // "core:path", which must itself be a key of the table.
        std::string other = member.substr(0, member.size() - 8);
        EXPECT_TRUE(other.starts_with("core:") && table().contains(other)) << member;
      } else {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(m.permissions.contains(member)) << member;
      }
    }
  }
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrder) {
  // These lists are not sorted, for example allow-version comes before allow-name, so the default
  // sets keep the order they were stored in.
  EXPECT_EQ(manifest("core").default_set->members,
            (Texts{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                   "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                   "core:tray:default"}));
  EXPECT_EQ(manifest("core:app").default_set->members,
            (Texts{"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
                   "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}));
  EXPECT_EQ(manifest("core:webview").default_set->members,
            (Texts{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                   "allow-internal-toggle-devtools"}));
  EXPECT_EQ(manifest("dialog").default_set->members, (Texts{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(manifest("opener").default_set->members,
            (Texts{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(manifest("updater").default_set->members,
            (Texts{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  const auto& window = manifest("core:window").default_set->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

// The authority carries all 15 manifests but no allow, deny or scope rules, so nothing is granted
// until rules are added.
TEST(AccessAuthority, HoldsTheManifestsAndGrantsNothing) {
  const framework::AccessAuthority authority = build_access_authority();
  EXPECT_EQ(authority.permission_manifests.size(), 15u);
  EXPECT_TRUE(authority.rules.allowed_commands.empty());
  EXPECT_TRUE(authority.rules.denied_commands.empty());
  EXPECT_TRUE(authority.rules.command_scopes.empty());
  EXPECT_TRUE(authority.rules.global_scopes.empty());
  EXPECT_TRUE(authority.command_scope_cache.empty());
  // The global scope cache pointer must be set even when empty, so the next check can read through
  // it.
  ASSERT_NE(authority.global_scope_cache, nullptr);
  EXPECT_TRUE(authority.global_scope_cache->second.empty());
}

}  // namespace
