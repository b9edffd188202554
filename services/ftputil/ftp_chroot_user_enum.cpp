// The FTP chroot users of chosen kinds. Domain and LDAP users count only
// while the system is joined to a domain (or bound to LDAP) with home
// folders on, since only then do they have a home to be confined to.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ftputil_int.h"
#include "vexa/ftputil.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/unicode.h"

namespace services::internal {

namespace {

#define FTP_LOG(fmt, ...) VLIBC_LOG_TEXT("%s(%d) " fmt, "VEXAFTPChrootUserEnum", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Converts in two passes: the first call, with no buffer, only measures, and the second writes.
// Text that cannot be converted comes back unchanged, so a comparison on it is case-sensitive.
std::string Upper(const char *szText)
{
    const int len = VLIBCUnicodeUTF8StrUpper(szText, nullptr, 0);
    if (len < 0) {
        return szText;
    }
    // One byte more than the text, for the terminator: "abc" needs 4. The resize below cuts back
    // to 3, since a trailing NUL kept in the filter would stop "AB" from being found inside "ABC".
    std::string out(static_cast<size_t>(len) + 1, '\0');
    if (VLIBCUnicodeUTF8StrUpper(szText, out.data(), len + 1) != len) {
        return szText;
    }
    out.resize(static_cast<size_t>(len));
    return out;
}

// The name filter: the text contains it, in any case.
bool Contains(const char *szText, const char *szFilter)
{
    // A null filter accepts every text, and so does an empty one, which is found at position 0.
    return !szFilter || Upper(szText).find(Upper(szFilter)) != std::string::npos;
}

bool Yes(const char *szKey)
{
    // Any answer other than 1 reads as no, so a failed check leaves the users of that kind out.
    return VLIBCFileCheckKeyValue(vlibc::kSystemSettings, szKey, "yes", 0) == 1;
}

bool Push(VLIBC_SZ_LIST **ppList, const char *szName)
{
    if (VLIBCSzListPush(ppList, szName) < 0) {
        FTP_LOG("VLIBCSzListPush failed!! err=[%d]", VLIBCErrorCodeGet());
        return false;
    }
    return true;
}

bool Or(VLIBC_SZ_LIST **ppList, const VLIBC_SZ_LIST *pOther)
{
    if (!VLIBCSzListOr(ppList, pOther, 0)) {
        FTP_LOG("VLIBCSzListOr failed!! err=[%d]", VLIBCErrorCodeGet());
        return false;
    }
    return true;
}

} // namespace

// Sorts the lines into three lists by their form and merges the asked kinds into the caller's list
// only after the whole stream has been read. A failure while reading therefore leaves that list
// untouched.
int FtpChrootUserEnumStream(FILE *in, VLIBC_SZ_LIST **ppList, int kinds, const char *szName, const char *szDomain)
{
    if (!ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList local(VLIBCSzListAlloc(0));
    vlibc::OwnedList domain(VLIBCSzListAlloc(0));
    vlibc::OwnedList ldap(VLIBCSzListAlloc(0));
    if (!local || !domain || !ldap) {
        FTP_LOG("VLIBCSzListPush failed!! err=[%d]", VLIBCErrorCodeGet());
        return -1;
    }
    for (VLIBC_SZ_LIST *list : {local.get(), domain.get(), ldap.get()}) {
        VLIBCSzListSort(list, VLIBC_SZ_LIST_SORT_CASE);
    }

    vlibc::UniqueMalloc<char> raw;
    size_t cbRaw = 0;
    ssize_t len = 0;
    // getline reuses and grows one buffer. It returns -1 both at the end and on an error, which is
    // why ferror is asked after the loop. Without a stream the loop is skipped and no names are
    // found.
    while (in && (len = getline(raw.ptr(), &cbRaw, in)) >= 0) {
        char *line = raw.get();
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) {
            line[--len] = '\0';
        }
        if (len == 0 || line[0] == '#') {
            continue;
        }
        bool ok = true;
        // The form gives the kind: "CORP\bob" is a domain user, "bob@corp" an LDAP user, "bob" a
        // local one. The backslash is tested first, so "CORP\a@b" is a domain user.
        if (char *backslash = strchr(line, '\\')) {
            const std::string domainPart(line, static_cast<size_t>(backslash - line));
            // The domain must match whole and in the same case, and the name filter sees only what
            // follows the backslash. The other two kinds ignore szDomain and filter the whole
            // line: "corp" finds "bob@corp" but not "CORP\bob".
            const bool take = (!szDomain || domainPart == szDomain) && Contains(backslash + 1, szName);
            ok = !take || Push(domain.ptr(), line);
        } else if (strchr(line, '@')) {
            ok = !Contains(line, szName) || Push(ldap.ptr(), line);
        } else {
            ok = !Contains(line, szName) || Push(local.ptr(), line);
        }
        if (!ok) {
            return -1;
        }
    }
    if (in && ferror(in)) {
        FTP_LOG("read failed!! err=[%s]\n", strerror(errno));
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }

    if ((kinds & VEXA_FTP_USER_LOCAL) && !Or(ppList, local.get())) {
        return -1;
    }
    bool domainTaken = false;
    if ((kinds & VEXA_FTP_USER_DOMAIN) && Yes("domainjoined") && Yes("enableduserhome")) {
        if (!Or(ppList, domain.get())) {
            return -1;
        }
        // Set even when no domain name was found: with both kinds asked for, LDAP names are merged
        // only if the domain ones did not qualify.
        domainTaken = true;
    }
    if ((kinds & VEXA_FTP_USER_LDAP) && !domainTaken && Yes("ldapbinded") && Yes("enableluserhome") &&
        !Or(ppList, ldap.get())) {
        return -1;
    }
    // The size of the caller's list after merging, not the number of names added by this call.
    return (*ppList)->count;
}

int FtpChrootUserEnum(const char *szFile, VLIBC_SZ_LIST **ppList, int kinds, const char *szName, const char *szDomain)
{
    if (!ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::UniqueFile in(fopen(szFile, "re"));
    // A missing file is no error: the null stream goes on and yields no names.
    if (!in && errno != ENOENT) {
        FTP_LOG("fopen failed!! err=[%s]\n", strerror(errno));
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    return FtpChrootUserEnumStream(in.get(), ppList, kinds, szName, szDomain);
}

} // namespace services::internal

using namespace services::internal;

extern "C" int VEXAFTPChrootUserEnum(VLIBC_SZ_LIST **ppList, int kinds, const char *szName, const char *szDomain)
{
    const int count = FtpChrootUserEnum(kFtpChrootFile, ppList, kinds, szName, szDomain);
    // Callers see 0 both for a failure and for no names; FtpChrootUserEnum keeps the two apart.
    return count < 0 ? 0 : count;
}
