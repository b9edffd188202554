// Whether a share can carry the system's access-control lists: the kernel
// says so for its volume, and the share is neither a device share nor the
// share of the photo or surveillance service, whose own programs keep
// their rights.
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/vfs.h"
#include "share_int.h"
#include "vexa/builtin.h"
#include "vexa/volume.h"

namespace {

// Two kinds of question are answered here: can this volume or path hold access-control lists, and
// is this name excluded from them. ShareAclSupportCheck puts the first to the kernel through
// PlatformAclSupport, and for a path also looks at its share component. ShareIsNonAclName answers
// the second from this service table, read afresh on each call, and from the external-disk name
// prefixes. VEXAShareIsAclShare combines both for a full record and adds a test of where the
// folder lies.
constexpr int kNonAclServices[] = {VEXA_SERVICE_SETTING_PHOTO, VEXA_SERVICE_SETTING_SURVEILLANCE};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The share part of a path: the component after "/volumeN/".
bool SharePartIsAclName(const char *szPath)
{
    if (!szPath || !*szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    std::string text;
    if (szPath[0] == '/') {
        text.assign(szPath, strnlen(szPath, 4096));
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd))) {
            return false;
        }
        text = cwd;
    }
    std::string part = text;
    if (text.starts_with("/volume")) {
        // For "/volume1/photo/a" the search from index 1 finds the slash at 8, the rest is
        // "photo/a", and the cut at its first slash leaves "photo". A bare "/volume1" gives an
        // empty name.
        const std::size_t slash = text.find('/', 1);
        part = slash == std::string::npos ? std::string() : text.substr(slash + 1);
        part = part.substr(0, part.find('/'));
    } else {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
    }
    return ShareIsNonAclName(part.c_str()) != 1;
}

} // namespace

int ShareAclSupportCheck(const char *szPath, int iValue, int iKind)
{
    VLIBCErrorCodeSet(0);
    switch (iKind) {
    case VEXA_SHARE_ACL_CHECK_VOLUME:
        return szPath && PlatformAclSupport(szPath, iValue, PLATFORM_ACL_SUPPORT_VOLUME) > 0 ? 1 : 0;
    case VEXA_SHARE_ACL_CHECK_OTHER:
        return szPath && PlatformAclSupport(szPath, iValue, PLATFORM_ACL_SUPPORT_OTHER) > 0 ? 1 : 0;
    case VEXA_SHARE_ACL_CHECK_PATH:
        return szPath && PlatformAclSupport(szPath, -1, PLATFORM_ACL_SUPPORT_VOLUME) >= 1 && SharePartIsAclName(szPath)
                   ? 1
                   : 0;
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
}

// Null counts as excluded, so a caller that tests for "not 1" never grants lists to a missing
// name.
int ShareIsNonAclName(const char *szName)
{
    if (!szName) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 1;
    }
    for (int id : kNonAclServices) {
        VEXA_SERVICE_SETTING setting{};
        // A service whose setting cannot be read or is not marked supported excludes nothing; its
        // name is then judged by the prefixes alone.
        if (VLIBServiceSettingGet(id, &setting) >= 0 && strcasecmp(setting.szName, szName) == 0 && setting.supported) {
            return 1;
        }
    }
    return StartsWithNoCase(szName, "usbshare") || StartsWithNoCase(szName, "satashare") ? 1 : 0;
}

// The caller must pass an existing list. A failure does not stop the loop, so on -1 the list may
// still have gained some names; success is 1, not 0.
int ShareNonAclNamesGet(VLIBC_SZ_LIST **ppList)
{
    if (!ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int rc = 1;
    for (int id : kNonAclServices) {
        VEXA_SERVICE_SETTING setting{};
        if (VLIBServiceSettingGet(id, &setting) < 0) {
            rc = -1;
            continue;
        }
        if (setting.supported && VLIBCSzListPush(ppList, setting.szName) < 0) {
            rc = -1;
        }
    }
    return rc;
}

int VEXAShareIsAclShare(const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, 0);
    VOL_PATH_INFO info;
    if (!pShare->szPath || VEXAVolumeRootPathParse(pShare->szPath, &info) != 0) {
        return 0;
    }
    // The volume root is asked, not the share folder.
    if (ShareAclSupportCheck(info.root, -1, VEXA_SHARE_ACL_CHECK_VOLUME) != 1) {
        return 0;
    }
    const int loc = VEXAShareLocTypeGet(pShare->szPath);
    return ShareIsNonAclName(pShare->szName) != 1 &&
                   (loc == VEXA_SHARE_LOC_INTERNAL || loc == VEXA_SHARE_LOC_EXTERNAL_SHAREBIN)
               ? 1
               : 0;
}
