// System accounts (user ids up to 1023) dropped from the Samba password
// file: they never log in over the network.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "share_int.h"
#include "vexa/migration.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

constexpr unsigned long kLastSystemUid = 1023;

// Whether the line is an account line of a system account: a user id, a
// decimal number ending at a ":", as its second field.
bool IsSystemAccount(const char *szLine)
{
    szLine += std::strspn(szLine, "\t ");
    if (*szLine == '\0' || *szLine == '#' || *szLine == '\n' || *szLine == '\r') {
        return false;
    }
    const char *field = std::strchr(szLine, ':');
    if (!field || !std::isdigit(static_cast<unsigned char>(field[1]))) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(field + 1, &end, 10);
    return *end == ':' && !(uid == ULONG_MAX && errno == ERANGE) && uid <= kLastSystemUid;
}

} // namespace

int UpdateSmbPasswdSystemUsers(void)
{
    vlibc::UniqueFile in(std::fopen(kSmbPasswd, "re"));
    if (!in) {
        // Without the file no account can be left to drop.
        return errno == ENOENT ? 0 : -1;
    }
    vlibc::Rewrite rewrite;
    if (rewrite.Begin(kSmbPasswd, in.get(), VLIBC_HERE) != 0) {
        MIGRATION_LOG("mkstemp tmpfile failed, %m");
        return -1;
    }
    int result = 0;
    int dropped = 0;
    char *line = nullptr;
    size_t cbLine = 0;
    for (ssize_t n; (n = getline(&line, &cbLine, in.get())) >= 0;) {
        if (IsSystemAccount(line)) {
            ++dropped;
            continue;
        }
        if (std::fwrite(line, 1, static_cast<size_t>(n), rewrite.Out()) != static_cast<size_t>(n)) {
            // The rest of the line holds the password hashes: the log names
            // the account alone.
            MIGRATION_LOG("fputs failed (%m) %.*s", static_cast<int>(std::strcspn(line, ":\n")), line);
        }
    }
    std::free(line);
    if (ferror(in.get())) {
        MIGRATION_LOG("read smbpasswd failed (%m) %d", errno);
        result = -1;
    } else if (ferror(rewrite.Out())) {
        MIGRATION_LOG("write [%s] failed (%m) %d", kSmbPasswd, errno);
        result = -1;
    }
    // Nothing dropped is nothing to write: a second run leaves the file be.
    if (result != 0 || dropped == 0) {
        rewrite.Abandon();
        return result;
    }
    return rewrite.Commit(VLIBC_HERE) == 0 ? 0 : -1;
}
