// The "[global]" section of smb.conf for the domain joined, or for a
// workgroup.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "join_int.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"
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

bool Set(vlibc::OwnedHash &hash, const char *key, const std::string &value)
{
    return VLIBCSzHashSetValue(hash.ptr(), key, value.c_str()) >= 0;
}

bool ReadWholeFile(const char *szPath, std::string &content)
{
    const vlibc::UniqueFd fd(open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    content.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        content.append(buf, static_cast<std::size_t>(n));
    }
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
    // A NUL byte makes the section reader and the section writer see
    // different lines, so a rewrite could move another section's lines into
    // [global]: such a file is damaged and is left as it is.
    std::string before;
    if (!ReadWholeFile(kSmbConfPath, before)) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (before.find('\0') != std::string::npos) {
        VLIBC_LOG_TEXT("(%d) smb.conf holds a NUL byte, not rewritten", __LINE__);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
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
    // A name of the request must not add lines of its own to smb.conf.
    if (!ok || !SmbHashIsSafe(hash.get())) {
        VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
        return -1;
    }
    if (VLIBCFileSetSection(kSmbConfPath, kSmbGlobalSection, nullptr, hash.get(), kPairFormat) != 1) {
        VLIBC_LOG_TEXT("(%d) VLIBCFileSetSection failed [%X]!!", __LINE__, static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    // Lines of a damaged file that the section writer and reader split
    // differently could bring another section's lines into [global]: a
    // result that does not read back as a safe [global] is undone.
    vlibc::OwnedHash written;
    if (SmbSectionRead(kSmbConfPath, kSmbGlobalSection, 1024, written) <= 0 || !SmbHashIsSafe(written.get())) {
        VLIBC_LOG_TEXT("(%d) smb.conf does not read back as written, restored", __LINE__);
        vlibc::Rewrite restore;
        vlibc::UniqueFile in;
        if (restore.OpenExisting(kSmbConfPath, in, VLIBC_HERE) == 0 &&
            std::fwrite(before.data(), 1, before.size(), restore.Out()) == before.size()) {
            restore.Commit(VLIBC_HERE);
        }
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return 0;
}
