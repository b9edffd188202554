// A ports value of a port definition file: "80,443/tcp", "137:139/udp",
// "5000" (both protocols).
#include <string>
#include <utility>

#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

using namespace services::internal;

// On success the list holds the entries in reverse: "80,443/tcp" gives 443 and then 80, both with
// the tcp bit. *ppList must be null on entry, as the result replaces it, and it stays null on
// failure.
extern "C" int VLIBServiceConfPortsGet(const char *szPorts, int direction, VEXA_SERVICE_CONF_PORT **ppList)
{
    if (!szPorts || !ppList || *ppList || (direction != VEXA_SERVICE_PORT_SRC && direction != VEXA_SERVICE_PORT_DST)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const std::string value(szPorts);
    // Without a slash, find gives npos and substr takes the whole text as ports. The protocol text
    // is then empty, which the parser reads as all protocols, so "5000" gets both.
    const size_t slash = value.find('/');
    const std::string ports(vlibc::TrimQuoted(std::string_view(value).substr(0, slash)));
    std::string protocols(slash == std::string::npos ? std::string_view()
                                                     : vlibc::TrimQuoted(std::string_view(value).substr(slash + 1)));
    // The parser trims and lowers its argument in place, so it is given a string of this
    // function's own and not the caller's text.
    const int bits = VLIBServiceConfProtocolParse(protocols.data());
    if (bits < 0) {
        return -1;
    }
    if (ports.empty() || (bits & VEXA_SERVICE_PROTO_ALL) == 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("illegal ports value, ports=%s, vexaerr=" VLIBC_ERR_SUFFIX, szPorts, VLIBC_ERR_ARGS);
        return -1;
    }

    VEXA_SERVICE_CONF_PORT *list = nullptr;
    for (const std::string &text : PortSplit(ports, ",", false)) {
        PortSpan span;
        if (!PortSpanParse(text, ':', &span)) {
            // The number check names the entry that is wrong.
            const size_t colon = text.find(':');
            // These calls serve only to log the bad number, so their results do not change the
            // outcome. For "80:abc" the first half passes and the second is reported; if the first
            // is bad, the second is not looked at.
            if (colon == std::string::npos) {
                VLIBServiceConfPortCheck(text.c_str());
            } else if (VLIBServiceConfPortCheck(text.substr(0, colon).c_str())) {
                VLIBServiceConfPortCheck(text.substr(colon + 1).c_str());
            }
            VLIBServiceConfPortFree(list);
            return -1;
        }
        VEXA_SERVICE_CONF_PORT *entry = PortEntryNew(direction, bits, span);
        if (!entry) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            VLIBC_LOG("Failed to allocate for service, vexaerr=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            VLIBServiceConfPortFree(list);
            return -1;
        }
        // The entry keeps the ends as the file writes them; rendering and
        // the firewall's port strings put them in order.
        if (span.reversed) {
            // Users of the list must not assume begin <= end: "139:137" is stored as 139 and 137,
            // which VLIBServiceComposePortInfo would refuse as an entry.
            std::swap(entry->begin, entry->end);
        }
        entry->next = list;
        list = entry;
    }
    *ppList = list;
    return 0;
}
