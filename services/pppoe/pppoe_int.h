// What the PPPoE functions share: the client's files and scripts, the
// escaping of the user name, and the secrets-file reader and writer on a
// named file.
#pragma once

#include <string>
#include <string_view>

#include "vexa/pppoe.h"

namespace services::internal {

inline constexpr const char *kPppoeEnableKey = "pppoe_enable";
inline constexpr const char *kPppoeConf = "/etc/ppp/pppoe.conf";
inline constexpr const char *kPppoeSecrets = "/etc/ppp/pap-secrets";
inline constexpr const char *kPppoeClient = "adsl-connect";
inline constexpr const char *kPppoeStart = "/usr/sbin/adsl-start";
inline constexpr const char *kPppoeStop = "/usr/sbin/adsl-stop";
inline constexpr int kPppoeLockTimeoutSec = 5;

// The user name as both files hold it: every character that the shell
// sourcing "pppoe.conf" or the PPP daemon reading the secrets would take as
// syntax ('#' first of all) gets a backslash before it.
std::string PppoeUserEscape(std::string_view user);
// The reverse: a backslash and the character after it become that
// character.
std::string PppoeUserUnescape(std::string_view stored);

// The secret of the line whose first part (before the first '*', trimmed)
// is the stored user name: 1 found (the unescaped name and the secret in
// the record), 0 none, -1 when the file cannot be opened.
int PppoeSecretFind(const char *szFile, const char *szStoredUser, VEXA_PPPOE_CONF *pConf);
// Replaces the lines of the stored user name (and of the previous one, when
// given) with one line of the new secret, keeping every other line; the
// file is made with mode 0600 from the start. 0 or -1.
int PppoeSecretsWrite(const char *szFile, const char *szStoredUser, const char *szOldStoredUser, const char *szSecret);

} // namespace services::internal
