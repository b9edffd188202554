// A port list back into the text of a ports value: the entries, and their
// protocols in the order of the protocol table.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

using namespace services::internal;

namespace {

// A text built with VLIBCStrCat: false (logged) when it cannot grow.
bool Append(vlibc::UniqueMalloc<char> &buf, int &cbBuf, const char *szText)
{
    // buf and cbBuf describe one growing text and must stay together, starting as null and 0.
    if (VLIBCStrCat(buf.ptr(), &cbBuf, szText) != 0) {
        VLIBC_LOG("VLIBCStrCat fail!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

} // namespace

// Writes ports and protocols as two separate texts: 443 followed by the range 137 to 139, with
// both protocols, gives "443,137:139" and "tcp,udp". The caller's buffers are written only after
// everything has succeeded.
extern "C" int VLIBServiceConfPortsToStr(const VEXA_SERVICE_CONF_PORT *pList, char *szPorts, int cbPorts,
                                         char *szProtocols, int cbProtocols)
{
    if (!pList || !szPorts || cbPorts < 1 || !szProtocols || cbProtocols < 1 ||
        (pList->protocol & VEXA_SERVICE_PROTO_ALL) == 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    vlibc::UniqueMalloc<char> ports;
    int cbPortsBuf = 0;
    for (const VEXA_SERVICE_CONF_PORT *p = pList; p; p = p->next) {
        // There is one protocol text for the whole list, so entries with different protocols
        // cannot be expressed and are refused.
        if (p->protocol != pList->protocol) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("Different protocol in port linked list" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        // The longest entry is a comma, two int values of up to 11 characters, a colon and the
        // terminator, 25 bytes in all.
        char entry[32];
        if (p->is_range) {
            // A range may be stored with its higher end first, as VLIBServiceConfPortsGet does for
            // "139:137"; it is written here as 137:139.
            snprintf(entry, sizeof(entry), "%s%d:%d", p == pList ? "" : ",", std::min(p->begin, p->end),
                     std::max(p->begin, p->end));
        } else {
            snprintf(entry, sizeof(entry), "%s%d", p == pList ? "" : ",", p->begin);
        }
        if (!Append(ports, cbPortsBuf, entry)) {
            return -1;
        }
    }

    vlibc::UniqueMalloc<char> protocols;
    int cbProtocolsBuf = 0;
    bool first = true;
    for (int row = 0; row < VLIBServiceConfProtocolCount(); ++row) {
        int bit = 0;
        // The terminator needs a place too, so a protocol name of 8 or more letters in the table
        // would make this function fail.
        char name[8];
        if (VLIBServiceConfProtocolBitGet(row, &bit) != 0 ||
            VLIBServiceConfProtocolNameGet(row, name, sizeof(name)) != 0) {
            return -1;
        }
        if ((pList->protocol & bit) == 0) {
            continue;
        }
        // The comma goes in front of each name but the first that is written, which need not be
        // row 0: a list with only udp gives "udp".
        if ((!first && !Append(protocols, cbProtocolsBuf, ",")) || !Append(protocols, cbProtocolsBuf, name)) {
            return -1;
        }
        first = false;
    }

    // Both texts exist by now: the list has at least one entry, and its protocol has a bit of
    // VEXA_SERVICE_PROTO_ALL. That relies on each bit of the mask having a row in the protocol
    // table.
    const size_t portsLen = strlen(ports.get());
    const size_t protocolsLen = strlen(protocols.get());
    // Equal is already too small because of the terminator: "80,443" has 6 characters and needs
    // cbPorts of 7. Both sizes are checked before either copy, so the caller does not get one text
    // without the other.
    if (portsLen >= static_cast<size_t>(cbPorts) || protocolsLen >= static_cast<size_t>(cbProtocols)) {
        VLIBC_ERR(VEXA_ERR_PORT_BUFFER_TOO_SMALL);
        VLIBC_LOG("input array too small" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    memcpy(szPorts, ports.get(), portsLen + 1);
    memcpy(szProtocols, protocols.get(), protocolsLen + 1);
    return 0;
}
