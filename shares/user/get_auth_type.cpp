// The account kind of a name.
#include <cstring>

#include "vexa/user.h"

int VEXAGetAuthType(const char *szName)
{
    if (!szName) {
        return 0;
    }
    if (std::strchr(szName, '\\')) {
        return AUTH_DOMAIN;
    }
    if (std::strchr(szName, '@')) {
        return AUTH_AT_NAME;
    }
    return AUTH_LOCAL;
}
