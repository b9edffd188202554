// What the virtual-host readers share: the two files and the reading of
// one line of them.
#pragma once

#include <string>
#include <string_view>

namespace services::internal {

inline constexpr const char *kVHostHttpFile = "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user";
inline constexpr const char *kVHostHttpsFile = "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user";

// A line of the file trimmed, and whether it holds anything to read (neither
// empty nor a comment): false also when it cannot be trimmed (*pOk false).
bool VHostLineGet(const char *szRaw, std::string *pLine, bool *pOk);
// The line begins with the directive as a word of its own.
bool VHostIsDirective(std::string_view line, std::string_view directive);
// The text after the line's last blank or, when it has none, after its last
// tab; empty when it has neither.
std::string_view VHostLineValue(std::string_view line);

} // namespace services::internal
