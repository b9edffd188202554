// Reads the PPPoE client's interface, user name and password.
#include <cstring>

#include "pppoe_int.h"
#include "vexa/pppoe.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int VLIBServicePPPoEConfGet(VEXA_PPPOE_CONF *pConf)
{
    using namespace services::internal;
    VLIBC_CHECK_ARG(((void *)0) != pConf, -1);
    // Fields that are not filled later read as empty strings.
    memset(pConf, 0, sizeof(*pConf));
    if (VLIBCFileGetKeyValue(kPppoeConf, "ETH", pConf->eth, sizeof(pConf->eth), 0) <= 0) {
        VLIBC_LOG("Failed to get PPPoE ETH setting." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    char user[VEXA_PPPOE_USER_SIZE] = "";
    // Without a stored user the call still succeeds, with only the interface filled in.
    if (VLIBCFileGetKeyValue(kPppoeConf, "USER", user, sizeof(user), 0) <= 0 || !user[0]) {
        return 0;
    }
    // Finding no matching line also counts as success and leaves the user and secret empty.
    return PppoeSecretFind(kPppoeSecrets, user, pConf) < 0 ? -1 : 0;
}
