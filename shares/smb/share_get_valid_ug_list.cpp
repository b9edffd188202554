// A share's user list cleaned against the account databases.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "smb/smb_int.h"
#include "vexa/group.h"
#include "vexa/smb.h"
#include "vexa/user.h"
#include "vexa/wins.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"
#include "vlibc/unicode.h"

namespace {

// Names are looked up upper-cased in buffers of this size.
constexpr int kNameMax = 493;
// This is the wait given to VLIBCFileLock in Open(). When the lock is not obtained, the whole call
// fails.
constexpr int kLockSeconds = 5;

// lock_pw and lock_gr held shared and both account databases open for the
// filter's time.
class AccountReader {
public:
    // A new reader holds nothing. Open() has to succeed before User() and Group() are of use.
    AccountReader() = default;
    ~AccountReader() { Close(); }
    AccountReader(const AccountReader &) = delete;
    AccountReader &operator=(const AccountReader &) = delete;

    // Takes the locks before opening the databases. After a failed open the locks and any opened
    // group database stay held, and Close() or the destructor gives them up.
    bool Open()
    {
        if (VLIBCFileLock(VLIBC_LOCK_PW | VLIBC_LOCK_GR | VLIBC_LOCK_SH, kLockSeconds) != 0) {
            VLIBC_ERR(VLIBC_ERR_LOCK);
            return false;
        }
        locked_ = true;
        group_ = VEXAGroupDbOpen();
        // The user database is opened only once the group one is, so a null user_ stands for
        // either failure and one test covers both.
        user_ = group_ ? VEXAUserDbOpen() : nullptr;
        if (!user_) {
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return false;
        }
        return true;
    }
    // Closes the databases and releases the locks: false when a release
    // failed (VLIBC_ERR_UNLOCK).
    bool Close()
    {
        VEXAUserDbClose(user_);
        VEXAGroupDbClose(group_);
        user_ = nullptr;
        group_ = nullptr;
        if (locked_) {
            // Cleared before the unlock is tried, so a second Close(), such as the destructor's
            // after an explicit one, does not release the locks again.
            locked_ = false;
            if (VLIBCFileUnlock(VLIBC_LOCK_PW | VLIBC_LOCK_GR) != 0) {
                VLIBC_ERR(VLIBC_ERR_UNLOCK);
                return false;
            }
        }
        return true;
    }
    VEXA_USER_DB *User() const { return user_; }
    VEXA_GROUP_DB *Group() const { return group_; }

private:
    bool locked_ = false;
    VEXA_USER_DB *user_ = nullptr;
    VEXA_GROUP_DB *group_ = nullptr;
};

// Pushes the survivors of the list onto `out`: false on a failure (logged).
bool Filter(const VLIBC_SZ_LIST *pNames, AccountReader &accounts, VLIBC_SZ_LIST **ppOut)
{
    // Domain accounts are known only to the domain: they pass when one is
    // joined and Samba, which asks it, is on.
    char workgroup[256];
    int joined = 0;
    int enabled = 0;
    // A failed domain query only means that no domain names pass. The error code from before it is
    // put back so that this failure does not show as the caller's error.
    const int saved = VLIBCErrorCodeGet();
    if (WINIQuery1(workgroup, sizeof(workgroup), &joined, &enabled) != 0) {
        joined = 0;
        VLIBCErrorCodeSet(saved);
    }
    const bool domainNames = joined == 1 && enabled == 1;

    vlibc::OwnedHash seen(VLIBCSzHashAlloc(1024));
    if (!seen) {
        VLIBC_LOG("Failed to allocate list or hash " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    for (int i = 0; i < pNames->count; ++i) {
        const char *name = VLIBCSzListGet(pNames, i);
        // Empty fields, as between the commas of "a,,b", are dropped, and so is "nobody" in any
        // letter case.
        if (name[0] == '\0' || strcasecmp(name, "nobody") == 0) {
            continue;
        }
        // A backslash marks a domain name. It is passed on as written, without the upper-casing,
        // the hash or the local databases, or dropped when domain names are off.
        if (std::strchr(name, '\\')) {
            if (domainNames && VLIBCSzListPush(ppOut, name) < 0) {
                VLIBC_LOG("VLIBCSzListPush failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                return false;
            }
            continue;
        }
        char upper[kNameMax];
        const int len = VLIBCUnicodeUTF8StrUpper(name, upper, sizeof(upper));
        if (len < 0 || len >= kNameMax) {
            VLIBC_LOG("VLIBCUnicodeUTF8StrUpper failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return false;
        }
        // The upper-cased name is the key, so of "Bob,bob" the second finds "BOB" and is skipped.
        // A name is entered before its lookup, so an unknown one is not looked up twice either.
        if (VLIBCSzHashGetValue(seen.get(), upper)) {
            continue;
        }
        if (VLIBCSzHashSetValue(seen.ptr(), upper, "1") < 0) {
            VLIBC_LOG("VLIBCSzHashSetValue(%s) failed " VLIBC_ERR_SUFFIX, upper, VLIBC_ERR_ARGS);
            return false;
        }
        // The preset "@" is kept for a group, whose name is written behind it from real + 1, and
        // the extra byte makes room for it. A user's name is written from real[0], over the "@".
        char real[kNameMax + 1] = "@";
        bool found = false;
        if (upper[0] == '@') {
            found = VEXAGroupDbCheckExist(accounts.Group(), upper + 1, real + 1, kNameMax) == 1;
        } else {
            found = VEXAUserDbCheckExist(accounts.User(), upper, real, kNameMax) == 1;
        }
        // What is pushed is the text in real, not the upper-cased key. A lookup result other than
        // 1 leaves the name out without failing the list.
        if (found && VLIBCSzListPush(ppOut, real) < 0) {
            VLIBC_LOG("VLIBCSzListPush failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return false;
        }
    }
    return true;
}

} // namespace

// Splits the list at commas, filters it under the account locks and joins the survivors. The
// result is heap text the caller owns, empty when no name survives, and null means a failure.
char *VLIBShareGetValidUGList(const char *szList)
{
    VLIBC_CHECK_ARG(((void *)0) != szList, nullptr);
    vlibc::OwnedList names(VLIBCSzListAlloc(1024));
    vlibc::OwnedList valid(VLIBCSzListAlloc(1024));
    if (!names || !valid || VLIBCStrSep(szList, ",", names.ptr()) < 0) {
        VLIBC_LOG("Failed to allocate list or hash " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return nullptr;
    }
    AccountReader accounts;
    if (!accounts.Open()) {
        return nullptr;
    }
    const bool filtered = Filter(names.get(), accounts, valid.ptr());
    // Close() stands first so that it runs whether or not the filter succeeded. A failed release
    // discards the list, and the join runs with the locks already given up.
    if (!accounts.Close() || !filtered) {
        return nullptr;
    }
    char *joined = shares::internal::SmbListJoin(valid.get());
    if (!joined) {
        VLIBC_LOG("Failed to allocate list or hash " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    return joined;
}
