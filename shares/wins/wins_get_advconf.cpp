// The administrator's advanced SMB options as one record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

// A missing key never matches, and the comparison is case-sensitive over the whole value, so "Yes"
// is not "yes".
bool Is(const VLIBC_SZ_HASH *pHash, const char *szKey, const char *szExpect)
{
    const char *value = VLIBCSzHashGetValue(pHash, szKey);
    return value && std::strcmp(value, szExpect) == 0;
}

// A flag is set only by the exact "yes".
int Flag(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    return Is(pHash, szKey, "yes") ? 1 : 0;
}

// Taking the field as an array reference keeps its size, so sizeof is the whole field and not a
// pointer. A missing key gives "", and a longer value is cut to VEXA_WINS_TEXT_SIZE - 1 bytes.
void Text(const VLIBC_SZ_HASH *pHash, const char *szKey, char (&field)[VEXA_WINS_TEXT_SIZE])
{
    const char *value = VLIBCSzHashGetValue(pHash, szKey);
    std::snprintf(field, sizeof(field), "%s", value ? value : "");
}

} // namespace

namespace shares::internal {

int WinsAdvConfRead(const char *szFile, VEXA_WIN_ADVCONF *pConf)
{
    VLIBC_CHECK_ARG(((void *)0) != pConf, -1);
    // Cleared before the read, so the early return below still hands back a fully defined record.
    std::memset(pConf, 0, sizeof(*pConf));
    vlibc::OwnedHash hash;
    // A missing file or section is the factory state: every option off.
    if (SmbSectionRead(szFile, kSmbGlobalSection, 1024, hash) <= 0) {
        return 0;
    }
    const VLIBC_SZ_HASH *h = hash.get();
    pConf->followSymlinks = Flag(h, "follow symlinks");
    pConf->wideLinks = Flag(h, "wide links");
    pConf->msdfsRoot = Flag(h, "msdfs root");
    const char *level = VLIBCSzHashGetValue(h, "log level");
    // strtol stops at the first character that is no digit: "3 auth:5" gives 3, and text without a
    // leading number gives 0.
    pConf->logLevel = level ? static_cast<int>(std::strtol(level, nullptr, 10)) : 0;
    pConf->enableVetoFiles = Flag(h, "enable veto files");
    Text(h, "veto files", pConf->szVetoFiles);
    pConf->serverSigning = Flag(h, "server signing");
    // The whole value must be "dirsort"; a list such as "dirsort recycle" reads as 0.
    pConf->vfsDirsort = Is(h, "vfs objects", "dirsort") ? 1 : 0;
    pConf->enableNt4Enum = Flag(h, "enable nt4 enum");
    pConf->resetOnZeroVc = Flag(h, "reset on zero vc");
    pConf->advancedDomainOption = Flag(h, "advanced_domain_option");
    const char *groups = VLIBCSzHashGetValue(h, "winbind expand groups");
    const long expand = groups ? std::strtol(groups, nullptr, 10) : 0;
    // Only 1 to 99 is taken over. A missing key, "abc", "0" and "100" all end as 1.
    pConf->winbindExpandGroups = expand >= 1 && expand <= 99 ? static_cast<int>(expand) : 1;
    Text(h, "register nic", pConf->szRegisterNic);
    // One flag stands for two keys, so both masks must match exactly; "0755" with any other create
    // mask reads as 0.
    pConf->unixMasks = Is(h, "directory mask", "0755") && Is(h, "create mask", "0744") ? 1 : 0;
    return 0;
}

} // namespace shares::internal

int VLIBWinsGetAdvConf(VEXA_WIN_ADVCONF *pConf)
{
    return WinsAdvConfRead(kSmbInfoConfPath, pConf);
}
