// The bridge role and IP settings of an interface in its interface file.
#include <cstring>
#include <string>
#include <utility>

#include "net/net_int.h"
#include "netcfg_int.h"
#include "vexa/netcfg.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace services::internal {

namespace {

// Rewrites an interface's file to state its bridge role and, when given, its IP settings.
// VLIBNetSetBridgeConfig checks the name and builds the path, NetcfgBridgeKeys turns role and
// settings into one hash of keys to set and one of keys to drop, and NetcfgBridgeApply keeps a
// copy of the old file before handing both hashes to the rewrite. Each role key lands in one hash
// or the other, so that nothing of an earlier role lingers.
constexpr int kHashBytes = 512;

struct RoleKeys {
    int type;
    bool bridgeType; // TYPE "bridge" and PRIMARY the peer
    bool localLan;   // LOCAL_LAN "yes"
    bool memberOf;   // BRIDGE the peer
};

constexpr RoleKeys kRoles[] = {
    {.type = VEXA_NET_BRIDGE_TYPE_PLAIN, .bridgeType = false, .localLan = false, .memberOf = false},
    {.type = VEXA_NET_BRIDGE_TYPE_BRIDGE, .bridgeType = true, .localLan = false, .memberOf = false},
    {.type = VEXA_NET_BRIDGE_TYPE_LOCAL, .bridgeType = true, .localLan = true, .memberOf = false},
    {.type = VEXA_NET_BRIDGE_TYPE_MEMBER, .bridgeType = false, .localLan = false, .memberOf = true},
};

// The result points into the constant table, so it needs no release; an unknown type gives null.
const RoleKeys *RoleOf(int type)
{
    for (const RoleKeys &role : kRoles) {
        if (role.type == type) {
            return &role;
        }
    }
    return nullptr;
}

// The two hashes of one rewrite: keys to write, keys to drop. A value the
// file cannot hold safely is refused before anything is written.
class KeyEdit {
public:
    // Either allocation may fail, so Ok() has to be asked before the first Set or Remove uses the
    // hashes.
    KeyEdit() : set_(VLIBCSzHashAlloc(kHashBytes)), remove_(VLIBCSzHashAlloc(kHashBytes)) {}
    bool Ok() const { return set_ && remove_ && !failed_; }
    bool Refused() const { return refused_; }

    // Failures are remembered instead of returned, so a caller can queue all its keys and ask once
    // at the end. A refused value raises both flags, which lets Refused() tell it from a hash that
    // could not take the key.
    void Set(const char *szKey, std::string_view value)
    {
        std::string text;
        if (!NetcfgShellValue(value, &text)) {
            refused_ = failed_ = true;
            return;
        }
        if (VLIBCSzHashSetValue(set_.ptr(), szKey, text.c_str()) < 0) {
            failed_ = true;
        }
    }
    void Remove(const char *szKey)
    {
        if (VLIBCSzHashSetValue(remove_.ptr(), szKey, "") < 0) {
            failed_ = true;
        }
    }
    vlibc::OwnedHash &SetHash() { return set_; }
    vlibc::OwnedHash &RemoveHash() { return remove_; }

private:
    vlibc::OwnedHash set_;
    vlibc::OwnedHash remove_;
    bool failed_ = false;
    bool refused_ = false;
};

} // namespace

int NetcfgBridgeKeys(const char *szFile, const VEXA_NET_INFO *pNetInfo, const VEXA_NET_BRIDGE_CONF *pBridge,
                     vlibc::OwnedHash *pSet, vlibc::OwnedHash *pRemove)
{
    if (!pBridge) {
        VLIBC_LOG("Wrong Parameter.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const RoleKeys *role = RoleOf(pBridge->type);
    if (!role) {
        VLIBC_LOG("Failed to set bridge config with wrong type.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    KeyEdit edit;
    if (!edit.Ok()) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const std::string peer = NetcfgField(pBridge->peer, sizeof(pBridge->peer));
    edit.Set("DEVICE", NetcfgField(pBridge->ifname, sizeof(pBridge->ifname)));
    if (role->bridgeType) {
        edit.Set("TYPE", "bridge");
        edit.Set("PRIMARY", peer);
    } else {
        edit.Remove("TYPE");
        edit.Remove("PRIMARY");
    }
    if (role->localLan) {
        edit.Set("LOCAL_LAN", "yes");
    } else {
        edit.Remove("LOCAL_LAN");
    }
    if (role->memberOf) {
        edit.Set("BRIDGE", peer);
    } else {
        edit.Remove("BRIDGE");
    }
    // Without pNetInfo the boot and address keys go into neither hash, so the call changes the
    // role alone.
    if (pNetInfo) {
        edit.Set("ONBOOT", pNetInfo->link ? "yes" : "no");
        if (pNetInfo->type == VEXA_NET_TYPE_DHCP) {
            edit.Set("BOOTPROTO", "dhcp");
            // A lease supplies the address, so static values from an earlier setup are dropped.
            edit.Remove("IPADDR");
            edit.Remove("NETMASK");
        } else {
            // Every type other than DHCP is written as static, with the address and netmask as
            // given.
            edit.Set("IPADDR", NetcfgField(pNetInfo->ip, sizeof(pNetInfo->ip)));
            edit.Set("NETMASK", NetcfgField(pNetInfo->netmask, sizeof(pNetInfo->netmask)));
            edit.Set("BOOTPROTO", "static");
        }
    }
    // This has to come before the Ok() test: a refusal also makes Ok() false and would otherwise
    // be reported as lack of memory.
    if (edit.Refused()) {
        VLIBC_LOG("Refused a value that [%s] cannot hold.", szFile);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The caller's hashes are assigned only past this point, so a failure leaves them as they
    // were.
    if (!edit.Ok()) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *pSet = std::move(edit.SetHash());
    *pRemove = std::move(edit.RemoveHash());
    return 0;
}

int NetcfgBridgeApply(const char *szFile, const VEXA_NET_INFO *pNetInfo, const VEXA_NET_BRIDGE_CONF *pBridge)
{
    vlibc::OwnedHash set;
    vlibc::OwnedHash remove;
    // The keys are built before the copy is made, so a wrong argument or refused value leaves both
    // the file and an earlier ".saved" copy untouched.
    if (NetcfgBridgeKeys(szFile, pNetInfo, pBridge, &set, &remove) != 0) {
        return -1;
    }
    if (VLIBCFileIsRegFile(szFile) == 1) {
        // The copy is the administrator's way back; a failed one does not
        // stop the change.
        const std::string saved = std::string(szFile) + ".saved";
        // The step runs /bin/cp -f itself, as the network scripts do.
        if (vlibc::RunTool({"/bin/cp", "-f", szFile, saved}) != 0) {
            VLIBC_LOG("Failed to copy [%s] to [%s]", szFile, saved.c_str());
        }
    }
    return VLIBCFileSetKeys(szFile, set.ptr(), remove.ptr(), nullptr) < 0 ? -1 : 0;
}

} // namespace services::internal

int VLIBNetSetBridgeConfig(const VEXA_NET_INFO *pNetInfo, const VEXA_NET_BRIDGE_CONF *pBridge)
{
    using namespace services::internal;
    // The null path is never used: NetcfgBridgeKeys rejects the null pBridge first and records the
    // error.
    if (!pBridge) {
        return NetcfgBridgeApply(nullptr, pNetInfo, pBridge);
    }
    // The name becomes part of the file's path.
    const std::string ifname = NetcfgField(pBridge->ifname, sizeof(pBridge->ifname));
    if (!NetIfNameOk(ifname.c_str())) {
        VLIBC_LOG("Wrong Parameter.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // For "eth0" the path is "/etc/sysconfig/network-scripts/ifcfg-eth0"; the temporary string
    // behind the pointer lives until the call returns.
    return NetcfgBridgeApply(NetIfcfgPath(ifname.c_str()).c_str(), pNetInfo, pBridge);
}
