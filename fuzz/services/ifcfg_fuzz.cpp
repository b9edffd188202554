// Interface files as older releases and administrators left them, rewritten
// with each bridge role, and values checked for the shell. The keys are
// worked out in memory and the file rewritten in the simulated appliance's
// memory file system, without the copy program the public function starts
// for the administrator's way back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "netcfg/netcfg_int.h"
#include "vlibc/file.h"

namespace {

constexpr const char *kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-eth1";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs("/etc/sysconfig/network-scripts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string quoted;
    NetcfgShellValue(text, &quoted);
    VEXA_NET_INFO info{};
    info.type = VEXA_NET_TYPE_STATIC;
    info.link = 1;
    snprintf(info.ip, sizeof(info.ip), "10.0.0.1");
    snprintf(info.netmask, sizeof(info.netmask), "255.255.255.0");
    for (int type = VEXA_NET_BRIDGE_TYPE_PLAIN; type <= VEXA_NET_BRIDGE_TYPE_MEMBER; ++type) {
        VEXA_NET_BRIDGE_CONF bridge{};
        bridge.type = type;
        snprintf(bridge.ifname, sizeof(bridge.ifname), "eth1");
        snprintf(bridge.peer, sizeof(bridge.peer), "%.15s", text.c_str());
        vlibc::OwnedHash set;
        vlibc::OwnedHash remove;
        if (NetcfgBridgeKeys(kIfcfg, type % 2 ? &info : nullptr, &bridge, &set, &remove) != 0) {
            continue;
        }
        fuzz::WriteBytes(kIfcfg, data, size);
        VLIBCFileSetKeys(kIfcfg, set.ptr(), remove.ptr(), nullptr);
    }
    fuzz::ForgetLogNowAndThen();
    return 0;
}
