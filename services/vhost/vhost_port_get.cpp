// The "Listen" ports of a user virtual-host file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexa/vhost.h"
#include "vhost_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

// Stores the ports in file order and returns their count; a file that cannot be opened counts as
// one with no ports and gives 0, unlike VLIBVHostInfoGet, which fails.
extern "C" int VEXAVHostPortGet(const char *szFile, int *pPorts, int n)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != pPorts, -1);
    VLIBC_CHECK_ARG(0 < n, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_LOG("Fail to open [%s] file. errno=%d/%m", szFile, errno);
        return 0;
    }
    vlibc::UniqueMalloc<char> raw;
    size_t cbRaw = 0;
    int count = 0;
    while (getline(raw.ptr(), &cbRaw, in.get()) >= 0) {
        std::string line;
        bool ok = true;
        if (!VHostLineGet(raw.get(), &line, &ok)) {
            // A line that cannot be trimmed ends the call, while a blank line or a comment is
            // passed over.
            if (!ok) {
                return -1;
            }
            continue;
        }
        if (!VHostIsDirective(line, "Listen")) {
            continue;
        }
        std::string value(VHostLineValue(line));
        // A bare "Listen" has no value; it is logged and skipped.
        if (value.empty()) {
            VLIBC_LOG("Failed to parse value in the virtual host file [%s], szBuf=[%s]", szFile, line.c_str());
            continue;
        }
        // "Listen 192.168.1.5:8080" names the port after the address.
        const size_t colon = value.rfind(':');
        if (colon != std::string::npos) {
            value.erase(0, colon + 1);
        }
        // Tested before the write: with n = 2 a third port gives -1, and the first two are already
        // in pPorts.
        if (count >= n) {
            VLIBC_LOG("The number of virtual host port is greater than %d!!", n);
            return -1;
        }
        pPorts[count++] = atoi(value.c_str());
    }
    return count;
}
