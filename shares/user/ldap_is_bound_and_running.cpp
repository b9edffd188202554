// Whether the LDAP client is bound and its daemon runs.
#include <sys/types.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/owner.h"

// Returns 1 only when LdapBound agrees and the pid file's first line is one positive number; on 0,
// *pPid is left untouched.
int VEXALdapIsBoundAndRunning(pid_t *pPid)
{
    using namespace shares::internal;
    if (!LdapBound()) {
        return 0;
    }
    vlibc::UniqueFile in(std::fopen(kNslcdPidFile, "re"));
    char text[32];
    if (!in || !std::fgets(text, sizeof(text), in.get())) {
        return 0;
    }
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    while (end && std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    // "812\n" passes because the newline was skipped above; "812 x" stops at x, and an empty line
    // leaves end at text.
    if (end == text || !end || *end != '\0' || pid <= 0 || pid > INT32_MAX) {
        return 0;
    }
    if (pPid) {
        *pPid = static_cast<pid_t>(pid);
    }
    return 1;
}
