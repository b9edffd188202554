/*
 * Returns 1 for a text that PortNumberParse accepts and 0, with an error logged, for another or
 * null, so here 0 means failure.
 */
#include "port_int.h"
#include "vlibc/log.h"

using namespace services::internal;

extern "C" int VLIBServiceConfPortCheck(const char *szPort)
{
    int port = 0;
    if (szPort && PortNumberParse(szPort, &port)) {
        return 1;
    }
    VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
    VLIBC_LOG("illegal ports number, port=%s, vexaerr=" VLIBC_ERR_SUFFIX, szPort ? szPort : "(null)", VLIBC_ERR_ARGS);
    return 0;
}
