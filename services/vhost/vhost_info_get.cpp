// The virtual hosts of a user virtual-host file, read with a small state
// machine: outside a <VirtualHost> section, inside one, or skipping one
// (a catch-all host whose server name begins with '*').
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexa/vhost.h"
#include "vhost_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

namespace {

// current holds a host only in Inside; it is empty in Outside and Skipping, which is why the
// directive branch may use its pointer once the other two states are ruled out.
enum class State { Outside, Inside, Skipping };

using Host = vlibc::Owned<VEXA_VHOST_INFO, VHostInfoFree>;
using HostList = vlibc::Owned<VEXA_VHOST_INFO, VHostInfoListFree>;

bool SetText(char **pField, std::string_view text)
{
    // An empty value ("ServerName" alone) has no data to copy from.
    char *copy = strdup(std::string(text).c_str());
    // The copy is made before the old text is freed, so a failed strdup leaves the field as it
    // was, and a repeated directive replaces the earlier value without a leak.
    if (!copy) {
        return false;
    }
    free(*pField);
    *pField = copy;
    return true;
}

int FormatError()
{
    VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
    return -1;
}

int NoMemory()
{
    VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    VLIBC_LOG("Failed to malloc.");
    return -1;
}

} // namespace

// Collects the hosts in a local list and joins it to *ppList only at the end, so a failure part
// way leaves the caller's list untouched and frees what was read. Returns the number of hosts
// added, or -1.
extern "C" int VLIBVHostInfoGet(const char *szFile, int https, VEXA_VHOST_INFO **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(0 == https || 1 == https, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        VLIBC_LOG("Fail to open [%s] file. errno=%d/%m", szFile, errno);
        return -1;
    }
    HostList hosts;
    Host current;
    State state = State::Outside;
    int count = 0;
    vlibc::UniqueMalloc<char> raw;
    size_t cbRaw = 0;
    while (getline(raw.ptr(), &cbRaw, in.get()) >= 0) {
        std::string line;
        bool ok = true;
        if (!VHostLineGet(raw.get(), &line, &ok)) {
            if (!ok) {
                return -1;
            }
            continue;
        }
        const std::string_view text(line);
        // The character after the 12 of "<VirtualHost" must end the word, so "<VirtualHostX" does
        // not open a section.
        if (text.substr(0, 12) == "<VirtualHost" &&
            (text.size() == 12 || text[12] == ' ' || text[12] == '\t' || text[12] == '>')) {
            if (state != State::Outside) {
                VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
                VLIBC_LOG("VHost wrong format!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                return -1;
            }
            current.reset(VHostInfoAlloc());
            if (!current) {
                return NoMemory();
            }
            current.get()->https = https;
            // "<VirtualHost *:8080>": the port runs from the last ':' to the
            // closing character.
            const size_t colon = text.rfind(':');
            // For "<VirtualHost *:8080>" the size is 20 and the colon is at 14, so 20 - 14 - 2 = 4
            // characters, "8080", are read; without a colon the port stays 0 from the allocation.
            if (colon != std::string_view::npos) {
                current.get()->port = atoi(std::string(text.substr(colon + 1, text.size() - colon - 2)).c_str());
            }
            state = State::Inside;
        } else if (VHostIsDirective(text, "ServerName") || VHostIsDirective(text, "DocumentRoot")) {
            if (state == State::Outside) {
                VLIBC_LOG("The format of virtual host configure file[%s] is wrong!! A section must start with "
                          "\"<VirtualHost\", szBuf=%s",
                          szFile, line.c_str());
                return FormatError();
            }
            if (state == State::Skipping) {
                continue;
            }
            VEXA_VHOST_INFO *host = current.get();
            if (text[0] == 'S') {
                std::string_view name = VHostLineValue(text);
                const size_t colon = name.rfind(':');
                if (colon != std::string_view::npos) {
                    // "example.com:443" becomes "example.com", and "*:80" becomes "*", which then
                    // makes the section a skipped one.
                    name = name.substr(0, colon);
                }
                if (!name.empty() && name[0] == '*') {
                    current.reset();
                    state = State::Skipping;
                    continue;
                }
                if (!SetText(&host->szServerName, name)) {
                    return NoMemory();
                }
            } else {
                // The rest of the line is taken rather than VHostLineValue, which would cut a path
                // at its last blank: "DocumentRoot /web/my site" gives "my site", not "site".
                const std::string root = line.substr(strlen("DocumentRoot"));
                std::string trimmed(root);
                bool trimmedOk = true;
                if (!VHostLineGet(root.c_str(), &trimmed, &trimmedOk) || trimmed.find('/') == std::string::npos) {
                    VLIBC_LOG("The format of virtual host configure file[%s] is wrong!! szBuf=%s", szFile,
                              line.c_str());
                    return FormatError();
                }
                if (!SetText(&host->szDocRoot, std::string_view(trimmed).substr(trimmed.rfind('/') + 1))) {
                    return NoMemory();
                }
            }
        } else if (text == "</VirtualHost>") {
            if (state == State::Outside) {
                VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
                VLIBC_LOG("VHost wrong format!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                return -1;
            }
            VEXA_VHOST_INFO *host = current.get();
            // A skipped section has no host here, and one without a server name or document root
            // is dropped without an error.
            if (host && host->szServerName && *host->szServerName && host->szDocRoot && *host->szDocRoot) {
                // Ownership passes to a plain pointer for the append, since VHostInfoAppend has to
                // set the head when the list is empty, and goes back to hosts afterwards.
                VEXA_VHOST_INFO *list = hosts.release();
                VHostInfoAppend(&list, current.release());
                hosts.reset(list);
                ++count;
            }
            current.reset();
            state = State::Outside;
        }
    }
    // With no hosts the released pointer is null and VHostInfoAppend leaves the caller's list
    // alone.
    VHostInfoAppend(ppList, hosts.release());
    return count;
}
