// The "[global]" section of smb.conf for the domain joined, or for a
// workgroup.
#include <cstdio>
#include <string>

#include "join_int.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

using namespace shares::internal;

namespace {

constexpr char kPairFormat[] = "\t%s=%s\n";
constexpr int kLockSeconds = 10;

// The lock is released on every return.
struct SmbLock {
    bool held = VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, kLockSeconds) == 0;
    ~SmbLock()
    {
        if (held) {
            VLIBCFileUnlock(VLIBC_LOCK_SMB);
        }
    }
};

// A value the rewrite sets, from the request or a tool's answer: one that
// would add lines of its own to smb.conf is refused.
bool Set(vlibc::OwnedHash &hash, const char *key, const std::string &value)
{
    return SmbTextIsSafe(value) && VLIBCSzHashSetValue(hash.ptr(), key, value.c_str()) >= 0;
}

} // namespace

int ErrWINISmbConfModify1(VEXA_WIN_JOIN *pJoin, int blAds, int blLdapSigning)
{
    VLIBC_CHECK_ARG(((void *)0) != pJoin, -1);
    const SmbLock lock;
    if (!lock.held) {
        VLIBC_LOG_TEXT("%s(%d) lock file failed\n", __func__, __LINE__);
        return -1;
    }
    char current[1024] = "";
    int joined = 0;
    if (WINIQuery1(current, sizeof(current), &joined, nullptr) != 0) {
        joined = 0;
    }
    const bool wasAds = WINIIsAds() == 1;
    vlibc::OwnedHash hash;
    if (SmbSectionRead(kSmbConfPath, kSmbGlobalSection, 1024, hash) < 0) {
        VLIBC_LOG_TEXT("(%d) VLIBCFileGetSection failed [%X]!!", __LINE__, static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    // Without its "[global]" smb.conf is not one this code wrote: it is
    // left alone and the caller told, rather than told all went well.
    if (VLIBCSzHashPairNum(hash.get()) <= 0) {
        VLIBC_LOG_TEXT("(%d) VLIBCFileSetSection error [no glbal section]!!", __LINE__);
        VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
        return -1;
    }
    if (!JoinNamesAreValid(*pJoin)) {
        return -1;
    }
    VLIBWinsTrimMarkElements(hash.get());

    bool ok = true;
    if (pJoin->mode != VEXA_WIN_JOIN_WORKGROUP) {
        if (blAds) {
            ok = Set(hash, "security", "ads") && Set(hash, "realm", pJoin->szFQDN);
            VLIBCSzHashRemoveKey(hash.get(), "client NTLMv2 auth");
        } else {
            ok = Set(hash, "security", "domain") && Set(hash, "realm", "*") && Set(hash, "client NTLMv2 auth", "no");
        }
    } else if (joined) {
        ok = Set(hash, "security", "user") && (!wasAds || Set(hash, "realm", "*"));
        VLIBCSzHashRemoveKey(hash.get(), "client NTLMv2 auth");
        VLIBCSzHashRemoveKey(hash.get(), "password server");
    }
    if (blLdapSigning) {
        ok = ok && Set(hash, "client ldap sasl wrapping", "sign");
    } else {
        VLIBCSzHashRemoveKey(hash.get(), "client ldap sasl wrapping");
    }

    std::string workgroup;
    if (pJoin->szNetbiosName[0]) {
        workgroup = pJoin->szNetbiosName;
    } else if (pJoin->mode != VEXA_WIN_JOIN_WORKGROUP && blAds) {
        char name[VEXA_WIN_JOIN_NETBIOS_SIZE] = "";
        if (WINIReadADSWorkgroup(name, sizeof(name)) != 0) {
            return 0;
        }
        workgroup = name;
    } else if (pJoin->szName) {
        char upper[1024] = "";
        if (VLIBCUnicodeUTF8StrUpper(pJoin->szName, upper, sizeof(upper)) < 0) {
            return -1;
        }
        workgroup = upper;
    }
    if (!workgroup.empty()) {
        VLIBC_LOG_TEXT("%s(%d) set hash workgroup to %s", __func__, __LINE__, workgroup.c_str());
        ok = ok && Set(hash, "workgroup", workgroup);
    }
    if (pJoin->mode != VEXA_WIN_JOIN_WORKGROUP && pJoin->szDCList[0]) {
        ok = ok && Set(hash, "password server", pJoin->szDCList);
    } else {
        VLIBCSzHashRemoveKey(hash.get(), "password server");
    }
    if (!ok) {
        VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
        return -1;
    }
    // The pairs kept from the old "[global]" are written back as they
    // stand: a CR inside one of its values is part of what Samba reads on
    // that line, and refusing it would fail every join and leave until the
    // file was edited by hand.
    if (SmbSectionSet(kSmbConfPath, kSmbGlobalSection, nullptr, hash.get(), kPairFormat, VLIBC_HERE) != 1) {
        VLIBC_LOG_TEXT("(%d) VLIBCFileSetSection failed [%X]!!", __LINE__, static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    return 0;
}
