// The local ports of the kernel's socket tables: every socket counts,
// listening or not, since any of them holds its port.
#include <cerrno>
#include <cstdio>

#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// *pCount is the capacity of pPorts on entry and the number of ports stored on return. Any type
// but VEXA_PORT_USED_TCP reads the UDP tables.
extern "C" int VLIBNetGetPortUsedInRange(int *pPorts, int *pCount, int low, int high, int type)
{
    if (!pPorts || !pCount || *pCount < 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    static constexpr const char *kTcpTables[] = {"/proc/net/tcp", "/proc/net/tcp6"};
    static constexpr const char *kUdpTables[] = {"/proc/net/udp", "/proc/net/udp6"};
    const int capacity = *pCount;
    int found = 0;
    for (const char *table : type == VEXA_PORT_USED_TCP ? kTcpTables : kUdpTables) {
        vlibc::UniqueFile in(fopen(table, "re"));
        if (!in) {
            // A table that cannot be opened is passed over, so a system without IPv6 still gets
            // its IPv4 ports.
            VLIBC_LOG("Fail to open [%s], errno=[%d/%m]", table, errno);
            continue;
        }
        char line[1024];
        while (fgets(line, sizeof(line), in.get())) {
            // The port is hexadecimal: "1388" becomes 5000. Starred fields are not counted, so a
            // match returns 1.
            unsigned int port = 0;
            // "  0: 0100007F:1388 00000000:0000 0A ...": the header line
            // does not match.
            if (sscanf(line, "%*d: %*64[0-9A-Fa-f]:%X", &port) != 1) {
                continue;
            }
            if (port < static_cast<unsigned>(low) || port > static_cast<unsigned>(high) || low < 0) {
                continue;
            }
            // The same port can appear on many lines, and in both tables, but is stored once.
            bool seen = false;
            for (int i = 0; i < found && !seen; ++i) {
                seen = pPorts[i] == static_cast<int>(port);
            }
            // Ports beyond the capacity are dropped without an error.
            if (!seen && found < capacity) {
                pPorts[found++] = static_cast<int>(port);
            }
        }
    }
    *pCount = found;
    return 0;
}
