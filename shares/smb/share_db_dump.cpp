// smb.conf regenerated from the share database.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "smb_int.h"
#include "vexa/smb.h"
#include "vlibc/bdb.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

using namespace shares::internal;

namespace {

// The pairs of the reserved sections as copied: tab, key, " = ", value.
constexpr char kReservedFormat[] = "\t%s = %s\n";

const char *YesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// The sections the file keeps whatever the database holds: every reserved
// section of the old file, in its order.
bool ReservedSectionDump(FILE *out)
{
    vlibc::OwnedList names(VLIBCSzListAlloc(512));
    if (!names) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    if (VLIBCFileEnumSection(kSmbConfPath, names.ptr()) <= 0) {
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NONE) {
            VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
        }
        VLIBC_LOG("VLIBCFileEnumSection failed! [%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, VLIBC_ERR_ARGS);
        return false;
    }
    // A section header only the first of whose copies the reader would see:
    // copying it twice would give the new file two sections of one name.
    std::set<std::string> written;
    for (int i = 0; i < names.get()->count; ++i) {
        const char *name = VLIBCSzListGet(names.get(), i);
        if (VEXAShareSectionTypeGet(name) != 1) {
            continue;
        }
        vlibc::OwnedHash section;
        if (SmbSectionRead(kSmbConfPath, name, 512, section) < 0) {
            VLIBC_LOG("Failed to get section on %s:[%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, name, VLIBC_ERR_ARGS);
            return false;
        }
        if (!written.insert(name).second) {
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            VLIBC_LOG("Failed to add section on %s:[%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, name, VLIBC_ERR_ARGS);
            return false;
        }
        if (VLIBCSzHashHash2File(out, name, section.get(), kReservedFormat) < 0) {
            VLIBC_LOG("Failed to add section on %s:[%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, name, VLIBC_ERR_ARGS);
            return false;
        }
    }
    return true;
}

// A user list wrapped in "nobody": "nobody,a,b,nobody", or "nobody,nobody".
void ListLine(FILE *out, const char *szKey, const char *szList)
{
    const bool empty = szList[0] == '\0';
    std::fprintf(out, "\t%s=nobody,%s%snobody\n", szKey, szList, empty ? "" : ",");
}

// The read and write lists together, each name once.
bool ValidUsers(const VEXA_SHARE &share, vlibc::UniqueMalloc<char> &users)
{
    const size_t cbWrite = std::strlen(share.szWriteList);
    const size_t cbRead = std::strlen(share.szReadList);
    // Both lists, the comma between them and the NUL.
    const size_t cbUsers = cbWrite + 1 + cbRead + 1;
    users.reset(static_cast<char *>(std::malloc(cbUsers)));
    if (!users) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    const bool both = cbWrite > 0 && cbRead > 0;
    std::snprintf(users.get(), cbUsers, "%s%s%s", share.szWriteList, both ? "," : "", share.szReadList);
    if (RemoveSameUsers(users.get()) < 0) {
        VLIBC_LOG("RemoveSameUsers() failed! vexaerr=0x%04X, szUserList=[%s]",
                  static_cast<unsigned>(VLIBCErrorCodeGet()), users.get());
        return false;
    }
    return true;
}

void EncryptionLines(FILE *out, const VEXA_SHARE &share)
{
    const bool locked = share.status & VEXA_SHARE_STATUS_LOCKED;
    const bool shown = share.browseable != 0;
    if (locked) {
        std::fputs("\tbrowseable=no\n", out);
    } else {
        std::fprintf(out, "\tbrowseable=%s\n", YesNo(shown));
    }
    const char *mode = locked ? (shown ? "show" : "no") : (shown ? "yes" : "hide");
    std::fprintf(out, "\tencryption=%s\n", mode);
    if (share.status & VEXA_SHARE_STATUS_AUTODECRYPT) {
        std::fputs("\tautodecrypt=yes\n", out);
    }
    std::fprintf(out, "\tlenEncKey=%d\n", share.keyLength == 16 ? 16 : 32);
}

struct BitLine {
    const char *key;
    int bit;
};

constexpr BitLine kStatusLines[] = {
    {"fileindex", VEXA_SHARE_STATUS_FILEINDEX},
    {"mediaindex", VEXA_SHARE_STATUS_MEDIAINDEX},
    {"edit vexaacl", VEXA_SHARE_STATUS_ACL},
    {"win share", VEXA_SHARE_STATUS_WIN_SHARE},
    {"skip smb perm", VEXA_SHARE_STATUS_SKIP_SMB_PERM},
    {"enable recycle bin", VEXA_SHARE_STATUS_RECYCLE},
    {"recycle bin admin only", VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY},
    {"hide unreadable", VEXA_SHARE_STATUS_HIDE_UNREADABLE},
};

constexpr BitLine kFtpLines[] = {
    {"ftp disable list", VEXA_SHARE_FTP_NO_LIST},
    {"ftp disable modify", VEXA_SHARE_FTP_NO_MODIFY},
    {"ftp disable download", VEXA_SHARE_FTP_NO_DOWNLOAD},
};

// One share's section in its fixed line order.
bool GeneralSectionDump(FILE *out, const VEXA_SHARE &share)
{
    // The record was checked when it was stored; a database written by
    // another program is checked again here, since a line break in any of
    // these texts would give smb.conf lines of the text's choosing.
    if (!ShareTextsAreSafe(share)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    vlibc::UniqueMalloc<char> users;
    if (!ValidUsers(share, users)) {
        return false;
    }
    std::fprintf(out, "[%s]\n", share.szName);
    if (share.status & VEXA_SHARE_STATUS_DISABLED) {
        ListLine(out, "forbidden", share.szInvalidUsers);
        std::fprintf(out, "\tinvalid users=nobody,@%s,nobody\n", "users");
    } else {
        ListLine(out, "invalid users", share.szInvalidUsers);
    }
    ListLine(out, "valid users", users.get());
    std::fprintf(out, "\tcomment=\"%s\"\n", share.szComment);
    std::fprintf(out, "\tpath=%s\n", share.szPath);
    std::fprintf(out, "\tguest ok=%s\n", "yes");
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionLines(out, share);
    } else {
        std::fprintf(out, "\tbrowseable=%s\n", YesNo(share.browseable != 0));
    }
    for (const BitLine &l : kStatusLines) {
        std::fprintf(out, "\t%s=%s\n", l.key, YesNo(share.status & l.bit));
    }
    for (const BitLine &l : kFtpLines) {
        std::fprintf(out, "\t%s=%s\n", l.key, YesNo(share.ftpFlags & l.bit));
    }
    ListLine(out, "read list", share.szReadList);
    ListLine(out, "write list", share.szWriteList);
    std::fprintf(out, "\twriteable=%s\n", "yes");
    return true;
}

// The walk over every record, hidden ones included: true when it reached
// the end of the database with every share written.
bool ShareSectionsDump(VEXA_SHARE_DB *pShareDb, FILE *out)
{
    if (VLIBCBdbCursorSetType(pShareDb->pDb, VLIBC_BDB_CURSOR_FIRST) != 0) {
        VLIBC_LOG("VLIBCBdbCursorSetType() failed, vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    bool first = true;
    while (VLIBCBdbCursorGet(pShareDb->pDb, 0, &pShareDb->pKey, &pShareDb->cbKey, &pShareDb->pValue,
                             &pShareDb->cbValue) == 0) {
        if (first) {
            first = false;
            if (VLIBCBdbCursorSetType(pShareDb->pDb, VLIBC_BDB_CURSOR_NEXT) != 0) {
                VLIBC_LOG("VLIBCBdbCursorSetType() failed, vexaerr=0x%04X",
                          static_cast<unsigned>(VLIBCErrorCodeGet()));
                return false;
            }
        }
        const char *key = static_cast<const char *>(pShareDb->pKey);
        if (!key || pShareDb->cbKey == 0) {
            VLIBC_LOG("VLIBCBdbCursorGet() get a NULL key!");
            continue;
        }
        if (key[0] == '#') {
            const std::string rest(key + 1, strnlen(key + 1, pShareDb->cbKey - 1));
            if (VEXAShareSectionTypeGet(rest.c_str()) == 1) {
                VLIBC_LOG("Share DB has useless reserved section[%s]!" VLIBC_ERR_SUFFIX, rest.c_str(),
                          VLIBC_ERR_ARGS);
            }
            continue;
        }
        if (VEXAShareDBUnPack(pShareDb->pValue, pShareDb->cbValue, share.ptr()) != 0) {
            VLIBC_LOG("VEXAShareDBUnPack() failed!! vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
            return false;
        }
        if (!GeneralSectionDump(out, *share.get())) {
            const std::string name(key, strnlen(key, pShareDb->cbKey));
            VLIBC_LOG("GeneralSectionDump() failed!! key=%s, vexaerr=0x%04X", name.c_str(),
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
            return false;
        }
    }
    return VLIBCErrorCodeGet() == VLIBC_ERR_BDB_NO_MORE;
}

} // namespace

int VEXAShareDBDump(VEXA_SHARE_DB *pShareDb)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != pShareDb->pDb, -1);

    // The new file is made beside the old one under a fresh name and moved
    // over it only when complete: readers see the old file or the new one,
    // and a failure anywhere leaves the old one as it was.
    vlibc::UniqueFile old;
    vlibc::Rewrite rw;
    if (rw.OpenExisting(kSmbConfPath, old, VLIBC_HERE) != 0) {
        return -1;
    }
    old.reset();
    FILE *out = rw.Out();
    // The file begins with an empty line, as it always has.
    std::fputc('\n', out);
    if (!ReservedSectionDump(out)) {
        VLIBC_LOG("Failed to ReservedSectionDump." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (!ShareSectionsDump(pShareDb, out)) {
        return -1;
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const int err = errno;
        VLIBC_ERR(VLIBC_ERR_WRITE);
        errno = err;
        VLIBC_LOG("fflush failed!! errno=%d/%m", err);
        return -1;
    }
    return rw.Commit(VLIBC_HERE);
}
