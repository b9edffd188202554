// What the web-server and PHP steps share: the places of the old and new
// layouts, and the text edits that must find their work already done when
// a step runs again.
#pragma once

#include <string>
#include <string_view>

namespace migration::internal {

inline constexpr const char *kWebSitesAvailable = "/usr/vexa/etc/sites-available";
inline constexpr const char *kWebSitesEnabled = "/usr/vexa/etc/sites-enabled";
inline constexpr const char *kWebHttpdDir = "/etc/httpd";
inline constexpr const char *kWebUserSites = "/etc/httpd/sites-enabled-user";

// After every "RewriteEngine on" of the text, a line "RewriteOptions
// Inherit", unless one follows it already: true when the text changed.
bool AddRewriteInherit(std::string &text);

// Every occurrence of the pattern removed: true when the text changed.
bool RemoveAll(std::string &text, std::string_view pattern);

} // namespace migration::internal
