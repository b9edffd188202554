// The static server list and the mode key.
#include "dns_int.h"

#include <cstdio>
#include <unistd.h>

#include <cstring>
#include <string>

#include "vexa/net.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/rewrite.h"

namespace services::internal {

// Checks a server list, turns it into resolver text, replaces the static file with it, and reads
// the mode key. The text and write functions do not check the list themselves, so DnsServerListOk
// has to pass first.
bool DnsServerListOk(const VLIBC_SZ_LIST *pList)
{
    if (!pList || pList->count < 1) {
        return false;
    }
    for (int i = 0; i < pList->count; ++i) {
        const char *server = VLIBCSzListGet(pList, i);
        if (!server || !*server || VLIBNetIPFamilyGet(server) == 0) {
            return false;
        }
    }
    return true;
}

std::string DnsStaticListText(const VLIBC_SZ_LIST *pList)
{
    std::string text;
    // Servers keep their list order, one line each.
    for (int i = 0; i < pList->count; ++i) {
        text += std::string("nameserver\t") + VLIBCSzListGet(pList, i) + "\n";
    }
    return text;
}

int DnsStaticListWrite(const char *szFile, const VLIBC_SZ_LIST *pList)
{
    // The list is made anew each time, private to root as it always was.
    constexpr mode_t kListMode = 0600;
    vlibc::Rewrite rewrite;
    // The target is replaced only by the Commit below, so a failure here leaves the old list in
    // place.
    if (rewrite.BeginNew(szFile, kListMode, geteuid(), getegid(), VLIBC_HERE) != 0) {
        return -1;
    }
    const std::string text = DnsStaticListText(pList);
    fwrite(text.data(), 1, text.size(), rewrite.Out());
    return rewrite.Commit(VLIBC_HERE);
}

int DnsModeIsStatic(const char *szSettings)
{
    char mode[kDnsModeBytes] = "";
    // A missing or empty value counts as not static.
    if (VLIBCFileGetKeyValue(szSettings, kDnsModeKey, mode, sizeof(mode), 0) <= 0) {
        return 0;
    }
    // The match is exact, so "Static" gives 0.
    return strcmp(mode, "static") == 0 ? 1 : 0;
}

} // namespace services::internal
