// Port lists as the port definition files, the forwarding rules, the system
// settings and callers write them: a ports value, a range text, and the
// comparison of candidate ports (first line) with another port text (the
// rest).
#include <cstddef>
#include <cstdint>
#include <string>

#include "port/port_int.h"
#include "vexa/port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string value = text.substr(0, text.find('\0'));

    VEXA_SERVICE_CONF_PORT *list = nullptr;
    if (VLIBServiceConfPortsGet(value.c_str(), VEXA_SERVICE_PORT_DST, &list) == 0) {
        char ports[1024];
        char protocols[16];
        VLIBServiceConfPortsToStr(list, ports, sizeof(ports), protocols, sizeof(protocols));
    }
    VLIBServiceConfPortFree(list);

    std::string protocols = value;
    VLIBServiceConfProtocolParse(protocols.data());

    VEXA_PORT_RANGE *set = VLIBPortRangeCreate();
    VLIBPortRangeImport(set, value.c_str());
    VEXA_PORT_RANGE *other = VLIBPortRangeCreate();
    VLIBPortRangeImport(other, "0:80,443,8000:9000,65535");
    VEXA_PORT_RANGE *overlap = VLIBPortRangeCreate();
    VLIBPortRangeOverlap(set, other, overlap);
    VLIBPortRangeJoin(set, other);
    VLIBPortRangeFree(overlap);
    VLIBPortRangeFree(other);
    VLIBPortRangeFree(set);

    const size_t newline = value.find('\n');
    const std::string candidates = value.substr(0, newline);
    const std::string against = newline == std::string::npos ? std::string("20-25,80") : value.substr(newline + 1);
    VEXA_SERVICE_CONF_PORT *conflicts = nullptr;
    services::internal::PortListConflict(services::internal::PortSplit(candidates, " \t\r\n,", true), against.c_str(),
                                         &conflicts);
    VLIBServiceConfPortFree(conflicts);
    return 0;
}
