// Interface files as older releases and administrators left them, rewritten
// with each bridge role, and values checked for the shell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "netcfg/netcfg_int.h"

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
        const std::string path = fuzz::InputFile(data, size, "ifcfg-eth1");
        VEXA_NET_BRIDGE_CONF bridge{};
        bridge.type = type;
        snprintf(bridge.ifname, sizeof(bridge.ifname), "eth1");
        snprintf(bridge.peer, sizeof(bridge.peer), "%.15s", text.c_str());
        NetcfgBridgeApply(path.c_str(), type % 2 ? &info : nullptr, &bridge);
    }
    return 0;
}
