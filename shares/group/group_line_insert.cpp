// The line callbacks of the group build: a group line with its member list
// cleaned, and the LDAP client's group list.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "group_int.h"
#include "vexa/user.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/unicode.h"

namespace shares::internal {

namespace {

// Members that are never local users of the cache: none at all, the
// unprivileged placeholder, and domain or "@" names.
bool NeverLocal(std::string_view member)
{
    return member.empty() || (member.size() == 6 && strncasecmp(member.data(), "nobody", 6) == 0) ||
           member.find_first_of("@\\") != std::string_view::npos;
}

} // namespace

int GroupLineInsert(VLIBC_BDB *pdbName, const char *szNameUpper, int cbNameUpper, const char *szLine, int cbLine,
                    void *data)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szNameUpper, -1);
    VLIBC_CHECK_ARG(0 < cbNameUpper, -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(NULL != data, -1);
    VLIBC_CHECK_ARG(0 < cbLine, -1);
    const auto *lineData = static_cast<const GroupLineData *>(data);
    VLIBC_BDB *pdbGid = lineData->pdbGid;
    VLIBC_CHECK_ARG(((void *)0) != pdbGid, -1);
    VLIBC_CHECK_ARG(NULL != lineData->users, -1);

    const std::string_view line(szLine);
    const std::vector<std::string_view> fields = SplitFields(line);
    uint32_t gid = 0;
    if (fields.size() < 3 || !ParseIdField(fields[2], &gid)) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        VLIBC_LOG("%s format error, skip this line " VLIBC_ERR_SUFFIX, kGroupFile, VLIBC_ERR_ARGS);
        return 0;
    }
    const std::string gidKey = IdKey(gid);
    if (VLIBCBdbSet(pdbGid, gidKey.c_str(), gidKey.size() + 1, szNameUpper, static_cast<size_t>(cbNameUpper)) != 0) {
        VLIBC_LOG("VLIBCBdbSet failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }

    // The copy is cut just after its last ":", and the kept members follow
    // it, each once, spelled as in its user record.
    const size_t cut = line.rfind(':') + 1;
    std::string out(line.substr(0, cut));
    vlibc::OwnedHash written(VLIBCSzHashAlloc(1024));
    if (!written) {
        VLIBC_LOG("VLIBCSzHashAlloc failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    bool first = true;
    for (const std::string_view member : SplitFields(line.substr(cut), ',')) {
        if (NeverLocal(member)) {
            continue;
        }
        const std::string memberText(member);
        char upper[kRealNameMax];
        const int cbUpper = VLIBCUnicodeUTF8StrUpper(memberText.c_str(), upper, sizeof(upper));
        // A name that cannot be upper-cased into the room of a user name is
        // no user the cache could confirm: it is left out, and the group
        // stays.
        if (cbUpper < 0 || cbUpper >= kRealNameMax) {
            VLIBC_LOG("VLIBCUnicodeUTF8StrUpper(%s) failed " VLIBC_ERR_SUFFIX, memberText.c_str(), VLIBC_ERR_ARGS);
            continue;
        }
        if (VLIBCSzHashGetValue(written.get(), upper)) {
            continue;
        }
        if (VLIBCSzHashSetValue(written.ptr(), upper, "") < 0) {
            VLIBC_LOG("VLIBCSzHashSetValue(%s) failed " VLIBC_ERR_SUFFIX, upper, VLIBC_ERR_ARGS);
            return 0;
        }
        char real[kRealNameMax];
        if (VEXAUserDbCheckExist(lineData->users, upper, real, sizeof(real)) != 1) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        out += real;
        first = false;
    }
    if (VLIBCBdbSet(pdbName, szNameUpper, static_cast<size_t>(cbNameUpper), out.c_str(), out.size() + 1) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, szNameUpper, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int LdapGroupLineInsert(VLIBC_BDB *pdbName, const char *szNameUpper, int cbNameUpper, const char *szLine, int cbLine,
                        void *)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szNameUpper, -1);
    VLIBC_CHECK_ARG(0 < cbNameUpper, -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(0 < cbLine, -1);
    const int rc = InsertLdapListLine(pdbName, szNameUpper, cbNameUpper, szLine, "x:-1:");
    if (rc == 0) {
        VLIBC_LOG("%s format error, skip this line " VLIBC_ERR_SUFFIX, kLdapGroupFile, VLIBC_ERR_ARGS);
    }
    return rc;
}

} // namespace shares::internal
