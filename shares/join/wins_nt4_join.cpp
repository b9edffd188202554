// The second way into a domain: the RPC join of an NT4-style domain, tried
// when the ADS join does not succeed.
#include <cstdio>
#include <cstring>

#include "join_int.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Runs the RPC join in a fixed order: settle the NetBIOS name, check it for a host name conflict,
// look up a controller, join, then rewrite smb.conf. The name comes first because the later steps
// read it from the request, where it stays even if one of them fails. A NetBIOS name supplied by
// the caller is used as it is.
int WININt4Join(VEXA_WIN_JOIN *pJoin)
{
    VLIBC_LOG("Use rpc join");
    if (!pJoin || !pJoin->szName || !pJoin->szUser || !pJoin->szPassword) {
        VLIBC_LOG("rpc join:invalid parameter");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pJoin->szNetbiosName[0]) {
        VLIBC_LOG("rpc join: use NetBios name=%s", pJoin->szNetbiosName);
    } else {
        char name[VEXA_WIN_JOIN_NETBIOS_SIZE] = "";
        if (pJoin->szDCList[0] && WorkgroupLookup(name, sizeof(name), pJoin->szDCList)) {
            VLIBC_LOG("rpc join: get domain netbios name=%s", name);
        }
        if (!name[0] && ControllerListAsksDiscovery(pJoin->szDCList)) {
            // A name without a dot, such as CORP, already serves as the NetBIOS name;
            // corp.example.com has dots, so the KDC list or else the FQDN is queried.
            if (!std::strchr(pJoin->szName, '.')) {
                std::snprintf(name, sizeof(name), "%s", pJoin->szName);
                VLIBC_LOG("rpc join: use NetBios name=%s", name);
            } else if (pJoin->szKdcList[0]) {
                WorkgroupLookup(name, sizeof(name), pJoin->szKdcList);
            } else if (pJoin->szFQDN[0]) {
                WorkgroupLookup(name, sizeof(name), pJoin->szFQDN);
            } else {
                VLIBC_LOG("rpc join: query netbios name failed");
                return -1;
            }
        }
        // The name may still be empty here; the conflict check and controller lookup are then
        // skipped, and ErrWINISmbConfModify1 falls back to the upper-cased szName.
        std::snprintf(pJoin->szNetbiosName, sizeof(pJoin->szNetbiosName), "%s", name);
    }
    if (pJoin->szNetbiosName[0] && WINICheckHostNameConflict(pJoin->szNetbiosName) == 1) {
        VLIBWinsState1Set(kStageRpc, "Invalid workgroup name.");
        return -1;
    }
    // "pdc" is asked only when "dc" fails, and its result is ignored, so a failed lookup does not
    // stop the join.
    if (pJoin->szNetbiosName[0] && DomainNameIsValid(pJoin->szNetbiosName) &&
        WinsToolOutputToFile({kWinsNetTool, "lookup", "dc", pJoin->szNetbiosName}, kWinsPdcIpPath) != 0) {
        WinsToolOutputToFile({kWinsNetTool, "lookup", "pdc", pJoin->szNetbiosName}, kWinsPdcIpPath);
    }
    if (WINICheckAndJoinDomain(pJoin, 0, 0) != 0) {
        VLIBC_LOG_TEXT("%s(%d) rpc join failed\n", __func__, __LINE__);
        return -1;
    }
    if (ErrWINISmbConfModify1(pJoin, 0, 0) != 0) {
        VLIBC_LOG_TEXT("%s(%d) modify configuration failed\n", __func__, __LINE__);
        VLIBWinsState1Set(kStageRpc, kErrorSystem);
        return -1;
    }
    RecentControllerUnreachable("rpc:desthost", "rpc:mtime");
    return 0;
}
