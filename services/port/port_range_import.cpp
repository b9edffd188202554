/*
 * Reads a comma list of "N" and "N:M" into a set, merging each entry through VLIBPortRangeAdd, so
 * order and duplicates do not matter. Entries before a malformed one stay in the set.
 */
#include <string>

#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

using namespace services::internal;

extern "C" int VLIBPortRangeImport(VEXA_PORT_RANGE *pSet, const char *szPorts)
{
    if (!pSet || !szPorts) {
        VLIBC_LOG("Bad parameters.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Without this test a blank text would give PortSplit's one empty piece and be refused.
    if (vlibc::TrimQuoted(szPorts).empty()) {
        return 0;
    }
    for (const std::string &text : PortSplit(szPorts, ",", false)) {
        PortSpan span;
        if (!PortSpanParse(text, ':', &span)) {
            VLIBC_LOG("Bad parameters.");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        VEXA_SERVICE_CONF_PORT entry{};
        entry.is_range = 1;
        entry.begin = span.low;
        entry.end = span.high;
        if (VLIBPortRangeAdd(pSet, &entry) != 0) {
            VLIBC_LOG("Failed to VLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}
