// Writes the administrator's advanced SMB options into smbinfo.conf.
#include <cstdio>
#include <cstring>
#include <string>

#include "smb/smb_int.h"
#include "vexa/wins.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

using namespace shares::internal;

namespace {

// The pairs of smbinfo.conf: four spaces, key, "=", value.
constexpr char kPairFormat[] = "    %s=%s\n";

const char *YesNo(int flag)
{
    return flag ? "yes" : "no";
}

bool Set(vlibc::OwnedHash &hash, const char *szKey, const char *szValue)
{
    if (VLIBCSzHashSetValue(hash.ptr(), szKey, szValue) < 0) {
        VLIBC_ERR(VEXA_ERR_WINS_KEY_STORE);
        return false;
    }
    return true;
}

// A text field of the record: terminated inside its field and fit for the
// file.
bool FieldIsSafe(const char (&field)[VEXA_WINS_TEXT_SIZE])
{
    const size_t len = strnlen(field, sizeof(field));
    return len < sizeof(field) && SmbTextIsSafe({field, len});
}

// "register nic" reduced to the interfaces that exist, joined with ",".
bool RegisterNic(const char *szNames, std::string &out)
{
    out.clear();
    if (szNames[0] == '\0') {
        return true;
    }
    vlibc::OwnedList names(VLIBCSzListAlloc(512));
    if (!names || VLIBCStrSep(szNames, ",", names.ptr()) < 0 || VLIBWinsCheckNic(names.get()) < 0) {
        return false;
    }
    vlibc::UniqueMalloc<char> joined(SmbListJoin(names.get()));
    if (!joined) {
        return false;
    }
    out = joined.get();
    return true;
}

bool SetDomain(const VEXA_WIN_ADVCONF &conf, vlibc::OwnedHash &hash)
{
    std::string nics;
    if (!RegisterNic(conf.szRegisterNic, nics)) {
        return false;
    }
    char groups[16];
    std::snprintf(groups, sizeof(groups), "%d", conf.winbindExpandGroups);
    return Set(hash, "enable nt4 enum", YesNo(conf.enableNt4Enum)) &&
           Set(hash, "server signing", YesNo(conf.serverSigning)) &&
           Set(hash, "advanced_domain_option", YesNo(conf.advancedDomainOption)) &&
           Set(hash, "register nic", nics.c_str()) && Set(hash, "winbind expand groups", groups);
}

bool SetFileSharing(const VEXA_WIN_ADVCONF &conf, vlibc::OwnedHash &hash)
{
    char level[16];
    std::snprintf(level, sizeof(level), "%d", conf.logLevel);
    return Set(hash, "follow symlinks", YesNo(conf.followSymlinks)) && Set(hash, "wide links", YesNo(conf.wideLinks)) &&
           Set(hash, "allow insecure widelinks", YesNo(conf.wideLinks)) &&
           Set(hash, "msdfs root", YesNo(conf.msdfsRoot)) &&
           Set(hash, "vfs objects", conf.vfsDirsort ? "dirsort" : "") &&
           Set(hash, "enable veto files", YesNo(conf.enableVetoFiles)) &&
           Set(hash, "reset on zero vc", YesNo(conf.resetOnZeroVc)) &&
           Set(hash, "create mask", conf.unixMasks ? "0744" : "") &&
           Set(hash, "directory mask", conf.unixMasks ? "0755" : "") && Set(hash, "log level", level) &&
           Set(hash, "veto files", conf.szVetoFiles);
}

} // namespace

int VLIBWinsSetAdvConf(const VEXA_WIN_ADVCONF *pConf, int kind)
{
    VLIBC_CHECK_ARG(((void *)0) != pConf, -1);
    VLIBC_CHECK_ARG(VEXA_WINS_ADVCONF_FILE_SHARING <= kind && kind <= VEXA_WINS_ADVCONF_ALL, -1);
    VLIBC_CHECK_ARG(FieldIsSafe(pConf->szVetoFiles), -1);
    VLIBC_CHECK_ARG(FieldIsSafe(pConf->szRegisterNic), -1);

    vlibc::OwnedHash hash;
    const int pairs = SmbSectionRead(kSmbInfoConfPath, kSmbGlobalSection, 1024, hash);
    if (pairs < 0) {
        return -1;
    }
    if ((kind & VEXA_WINS_ADVCONF_DOMAIN) && !SetDomain(*pConf, hash)) {
        return -1;
    }
    if ((kind & VEXA_WINS_ADVCONF_FILE_SHARING) && !SetFileSharing(*pConf, hash)) {
        return -1;
    }
    // The section is replaced in place: the file's other sections belong to
    // other writers and stay as they are. The pairs kept from the old
    // section are written back as they stand (a CR inside a value is part
    // of what Samba reads on its line); the texts set here were checked
    // above.
    const int rc = SmbSectionSet(kSmbInfoConfPath, kSmbGlobalSection, nullptr, hash.get(), kPairFormat, VLIBC_HERE);
    if (rc == 0) {
        return SmbSectionAdd(kSmbInfoConfPath, kSmbGlobalSection, hash.get(), kPairFormat, VLIBC_HERE) == 1 ? 0 : -1;
    }
    return rc == 1 ? 0 : -1;
}
