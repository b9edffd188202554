// The enumeration of the appliance's interfaces: the rows of the kernel's
// counter table that are up and pass the filter of the asked type.
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

#include "net_int.h"
#include "vexa/ha.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

using namespace services::internal;

namespace {

// Flags that leave an interface out of a type's list.
constexpr int kLoopback = IFF_LOOPBACK;        // 0x8
constexpr int kPointToPoint = IFF_POINTOPOINT; // 0x10
constexpr int kBondMaster = IFF_MASTER;        // 0x400
constexpr int kBondSlave = IFF_SLAVE;          // 0x800

// Kept for the life of the process: the counter table is refilled by every
// enumeration, the real devices of VLAN devices by every logical one.
VEXA_NET_STAT *gNetStat = nullptr;
char gVlanRealDev[VEXA_NET_MAX_IF][VEXA_NET_IFNAME_SIZE];
int gVlanRealDevCount = 0;

// The heartbeat interface of the HA pair: 0, or -1 when it cannot be had.
// The library's text is taken only when it ends inside the buffer.
int HeartbeatIfGet(char *szIfname, int cbIfname)
{
    szIfname[0] = '\0';
    if (HAGetHeartbeatIF(szIfname, cbIfname) < 0) {
        return -1;
    }
    if (std::memchr(szIfname, '\0', static_cast<size_t>(cbIfname)) == nullptr) {
        szIfname[0] = '\0';
        return -1;
    }
    return 0;
}

int ExclusionMask(int type)
{
    switch (type) {
    case VEXA_NET_IF_PHYSICAL:
        return kBondMaster | kPointToPoint | kLoopback;
    case VEXA_NET_IF_LOGICAL:
        return kBondSlave | kPointToPoint | kLoopback;
    default:
        return kPointToPoint | kLoopback;
    }
}

// Interfaces of the appliance's own bridges for guests and wireless that no
// caller lists.
bool Hidden(const char *name)
{
    return strstr(name, "gbr") || strstr(name, "gwlan");
}

// Takes a VLAN device's real device out of the accepted records: the last
// record moves into its place.
void RemoveRealDevice(VEXA_NET_IF_INFO *pInfo, int &count, const char *realDev)
{
    for (int i = 0; i < count; ++i) {
        if (strcmp(pInfo[i].ifname, realDev) == 0) {
            if (i != count - 1) {
                pInfo[i] = pInfo[count - 1];
            }
            --count;
            return;
        }
    }
}

} // namespace

int VLIBNetGetInterfaceInfo(VEXA_NET_IF_INFO *pInfo, int cInfo, int type)
{
    VLIBC_CHECK_ARG(0 <= cInfo, -1);
    const int vlanLoaded = VLIBCProcModuleIsLoad("8021q");
    if (vlanLoaded < 0) {
        return -1;
    }

    bool keepHeartbeat = false;
    if (type & VEXA_NET_IF_KEEP_HEARTBEAT) {
        type &= ~VEXA_NET_IF_KEEP_HEARTBEAT;
        keepHeartbeat = true;
    }
    VLIBC_CHECK_ARG(0 < type, -1);
    const bool haRunning = VEXAHAIsRunning() == 1;
    char heartbeat[VEXA_NET_IFNAME_SIZE] = "";
    if (haRunning && HeartbeatIfGet(heartbeat, sizeof(heartbeat)) < 0) {
        heartbeat[0] = '\0';
        VLIBC_LOG("Failed to get heartbeat interface.");
    }
    const int exclude = ExclusionMask(type);

    if (!gNetStat) {
        gNetStat = VLIBNetStatInit(VEXA_NET_MAX_IF);
        if (!gNetStat) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    const int rows = VLIBNetStatGetAll(gNetStat, VEXA_NET_MAX_IF);
    if (rows < 1) {
        return -1;
    }
    vlibc::UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock) {
        VLIBC_ERR(VEXA_ERR_NET_SOCKET);
        return -1;
    }
    if (type == VEXA_NET_IF_LOGICAL) {
        gVlanRealDevCount = 0;
    }

    int count = 0;
    for (int i = 0; i < rows && count < cInfo; ++i) {
        const char *name = gNetStat[i].name;
        if (Hidden(name)) {
            continue;
        }
        int flags = 0;
        if (NetIfFlagsGet(sock.get(), name, &flags) != 0) {
            continue;
        }
        char realDev[VEXA_NET_IFNAME_SIZE];
        if (vlanLoaded && NetIfVlanRealDevGet(sock.get(), name, realDev, sizeof(realDev)) == 0) {
            if (type == VEXA_NET_IF_PHYSICAL) {
                continue;
            }
            if (type == VEXA_NET_IF_LOGICAL && gVlanRealDevCount < VEXA_NET_MAX_IF) {
                memcpy(gVlanRealDev[gVlanRealDevCount++], realDev, sizeof(realDev));
            }
        }
        if (!(flags & IFF_UP) || (flags & exclude) || VLIBNetIsBridgePort(name)) {
            continue;
        }
        if (haRunning && !keepHeartbeat && strcmp(name, heartbeat) == 0) {
            continue;
        }
        if (pInfo) {
            NetIfRecordFill(sock.get(), name, flags, &pInfo[count]);
        }
        ++count;
    }

    if (pInfo && type == VEXA_NET_IF_LOGICAL && gVlanRealDevCount > 0) {
        if (gVlanRealDevCount > count) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return count;
        }
        for (int v = 0; v < gVlanRealDevCount; ++v) {
            RemoveRealDevice(pInfo, count, gVlanRealDev[v]);
        }
    }
    return count;
}
