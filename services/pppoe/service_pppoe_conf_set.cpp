// Writes the PPPoE client's interface, user name and password.
#include <cstring>
#include <string>

#include "net/net_int.h"
#include "netcfg/netcfg_int.h"
#include "pppoe_int.h"
#include "vexa/pppoe.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int VLIBServicePPPoEConfSet(const VEXA_PPPOE_CONF *pConf)
{
    using namespace services::internal;
    VLIBC_CHECK_ARG(((void *)0) != pConf, -1);
    const std::string eth = NetcfgField(pConf->eth, sizeof(pConf->eth));
    const std::string user = NetcfgField(pConf->user, sizeof(pConf->user));
    const std::string secret = NetcfgField(pConf->secret, sizeof(pConf->secret));
    // "pppoe.conf" is sourced by the client scripts and the secrets file is
    // read line by line: a line break in any value would add a setting or
    // an account of its own.
    std::string ethValue;
    const bool valuesOk = NetIfNameOk(eth.c_str()) && NetcfgShellValue(eth, &ethValue) && ethValue == eth &&
                          !NetcfgHasControl(user) && !NetcfgHasControl(secret);
    VLIBC_CHECK_ARG(valuesOk, -1);
    char oldUser[VEXA_PPPOE_USER_SIZE * 2] = "";
    if (VLIBCFileGetKeyValue(kPppoeConf, "USER", oldUser, sizeof(oldUser), 0) <= 0) {
        oldUser[0] = '\0';
    }
    if (VLIBCFileSetKeyValue(kPppoeConf, "ETH", eth.c_str(), nullptr) != 1) {
        VLIBC_LOG_TEXT("%s (%d) Failed to edit %s", VLIBC_SRC_FILE, __LINE__, kPppoeConf);
        return -1;
    }
    const std::string stored = PppoeUserEscape(user);
    if (VLIBCFileSetKeyValue(kPppoeConf, "USER", stored.c_str(), nullptr) != 1) {
        VLIBC_LOG_TEXT("%s (%d) Failed to edit %s", VLIBC_SRC_FILE, __LINE__, kPppoeConf);
        return -1;
    }
    return PppoeSecretsWrite(kPppoeSecrets, stored.c_str(), oldUser, secret.c_str());
}
