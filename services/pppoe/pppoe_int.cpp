// The PPPoE user name's escaping and the PAP secrets file.
#include "pppoe_int.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/str.h"

namespace services::internal {

namespace {

constexpr int kSecretLineBytes = 512;
// Syntax to the shell that sources "pppoe.conf" and to the PPP daemon's
// word reader; letters and digits never are (the daemon reads "\n", "\t"
// as escapes of its own).
constexpr std::string_view kUserSpecial = "#\\\"'`$;&|<>()*?[]{}~! ";

// The user part of a secrets line, or nothing for a comment or a line
// without a '*'.
bool LineUser(std::string_view line, std::string_view *pUser, std::string_view *pRest)
{
    if (line.empty() || line.front() == '#') {
        return false;
    }
    const size_t star = line.find('*');
    if (star == std::string_view::npos) {
        return false;
    }
    *pUser = vlibc::TrimBlank(line.substr(0, star));
    *pRest = line.substr(star + 1);
    return true;
}

} // namespace

std::string PppoeUserEscape(std::string_view user)
{
    std::string out;
    for (const char c : user) {
        if (kUserSpecial.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string PppoeUserUnescape(std::string_view stored)
{
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\\' && i + 1 < stored.size()) {
            ++i;
        }
        out += stored[i];
    }
    return out;
}

int PppoeSecretFind(const char *szFile, const char *szStoredUser, VEXA_PPPOE_CONF *pConf)
{
    vlibc::UniqueFile fp(fopen(szFile, "re"));
    if (!fp) {
        VLIBC_LOG_TEXT("%s (%d) Failed to open %s", VLIBC_SRC_FILE, __LINE__, szFile);
        return -1;
    }
    char line[kSecretLineBytes];
    while (fgets(line, sizeof(line), fp.get())) {
        std::string_view user;
        std::string_view rest;
        if (!LineUser(line, &user, &rest) || user != szStoredUser) {
            continue;
        }
        snprintf(pConf->user, sizeof(pConf->user), "%s", PppoeUserUnescape(user).c_str());
        const std::string secret(vlibc::TrimBlank(rest));
        snprintf(pConf->secret, sizeof(pConf->secret), "%s", secret.c_str());
        return 1;
    }
    return 0;
}

int PppoeSecretsWrite(const char *szFile, const char *szStoredUser, const char *szOldStoredUser, const char *szSecret)
{
    // The accounts of other connections stay: the file belongs to the PPP
    // daemon, not to this one connection.
    std::string kept;
    if (vlibc::UniqueFile old(fopen(szFile, "re")); old) {
        char line[kSecretLineBytes];
        std::string whole;
        while (fgets(line, sizeof(line), old.get())) {
            whole += line;
            // A line that starts with a NUL byte reads as empty here; it is
            // no account's line, and there is nothing of it to keep.
            if (whole.empty() || (whole.back() != '\n' && !feof(old.get()))) {
                continue;
            }
            std::string_view user;
            std::string_view rest;
            const bool ours =
                LineUser(whole, &user, &rest) &&
                (user == szStoredUser || (szOldStoredUser && *szOldStoredUser && user == szOldStoredUser));
            if (!ours) {
                kept += whole;
                if (kept.back() != '\n') {
                    kept += '\n';
                }
            }
            whole.clear();
        }
    }
    // Made 0600 by mkstemp, so the password is never readable by others,
    // not even for a moment.
    vlibc::Rewrite rewrite;
    if (rewrite.BeginNew(szFile, 0600, geteuid(), getegid(), VLIBC_HERE) != 0) {
        VLIBC_LOG_TEXT("%s (%d) Failed to open tmp file to write PPPoE setting (%s)", VLIBC_SRC_FILE, __LINE__,
                       strerror(errno));
        return -1;
    }
    if (fputs(kept.c_str(), rewrite.Out()) < 0 || fprintf(rewrite.Out(), "%s\t*\t%s\n", szStoredUser, szSecret) < 0) {
        VLIBC_LOG_TEXT("%s (%d) Failed to write PPPoE setting (%s)", VLIBC_SRC_FILE, __LINE__, strerror(errno));
        rewrite.Abandon();
        return -1;
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG_TEXT("%s (%d) Failed to fflush PPPoE setting.(%s)", VLIBC_SRC_FILE, __LINE__, strerror(errno));
        return -1;
    }
    return 0;
}

} // namespace services::internal
