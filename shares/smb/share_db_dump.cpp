// smb.conf regenerated from the share database.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "smb_int.h"
#include "vexa/smb.h"
#include "vlibc/bdb.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

using namespace shares::internal;

namespace {

// The pairs of the reserved sections as copied: tab, key, " = ", value.
constexpr char kReservedFormat[] = "\t%s = %s\n";

// The size of the old file, which the new one is about as large as.
size_t SizeOf(FILE *old)
{
    struct stat st {};
    return fstat(fileno(old), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The sections the file keeps whatever the database holds: every reserved
// section of the old file, in its order, added to the new one as the
// section writer adds a section to a file.
bool ReservedSectionDump(vlibc::SectionFile &file, size_t *pSections)
{
    vlibc::OwnedList names(VLIBCSzListAlloc(512));
    if (!names) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    const int count = VLIBCFileEnumSection(kSmbConfPath, names.ptr());
    if (count <= 0) {
        // A file without any section is no smb.conf to regenerate: the
        // failure is this function's own, not whatever the caller last met.
        if (count == 0) {
            VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
        }
        VLIBC_LOG("VLIBCFileEnumSection failed! [%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, VLIBC_ERR_ARGS);
        return false;
    }
    *pSections = static_cast<size_t>(count);
    for (int i = 0; i < count; ++i) {
        const char *name = VLIBCSzListGet(names.get(), i);
        if (VEXAShareSectionTypeGet(name) != 1) {
            continue;
        }
        vlibc::OwnedHash section;
        if (SmbSectionRead(kSmbConfPath, name, 512, section) < 0) {
            VLIBC_LOG("Failed to get section on %s:[%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, name, VLIBC_ERR_ARGS);
            return false;
        }
        // A header only the first of whose copies a reader sees is added
        // once: the second finds its section there already.
        if (!vlibc::SectionFile::CanStore(name, section.get())) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        } else if (const int added = file.Add(name, section.get(), kReservedFormat); added == 0) {
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        } else if (added > 0) {
            continue;
        }
        VLIBC_LOG("Failed to add section on %s:[%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, name, VLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

// The pairs of the shares' sections: tab, key, '=', value.
constexpr char kShareFormat[] = "\t%s=%s\n";

using Pairs = std::vector<vlibc::SectionFile::PairView>;

// A user list wrapped in "nobody", in the text given: "nobody,a,b,nobody",
// or "nobody,nobody".
std::string_view Wrapped(std::string_view list, std::string &text)
{
    text.assign("nobody,");
    if (!list.empty()) {
        text.append(list).append(",");
    }
    return text.append("nobody");
}

std::string_view YesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// The yes/no pairs of the bit keys of both tables, in turn.
void BitPairs(Pairs &pairs, int status, int ftpFlags)
{
    for (const SmbBitKey &k : kSmbStatusKeys) {
        pairs.emplace_back(k.key, YesNo((status & k.bit) != 0));
    }
    for (const SmbBitKey &k : kSmbFtpKeys) {
        pairs.emplace_back(k.key, YesNo((ftpFlags & k.bit) != 0));
    }
}

void EncryptionPairs(Pairs &pairs, const VEXA_SHARE &share)
{
    const bool locked = share.status & VEXA_SHARE_STATUS_LOCKED;
    const bool shown = share.browseable != 0;
    // A locked share is never browseable, whatever it says; its encryption
    // line tells whether it is shown.
    static constexpr std::string_view kEncryption[2][2] = {{"hide", "yes"}, {"no", "show"}};
    pairs.emplace_back("browseable", YesNo(!locked && shown));
    pairs.emplace_back("encryption", kEncryption[locked][shown]);
    if (share.status & VEXA_SHARE_STATUS_AUTODECRYPT) {
        pairs.emplace_back("autodecrypt", "yes");
    }
    pairs.emplace_back("lenEncKey", share.keyLength == 16 ? "16" : "32");
}

// What the walk keeps from one share to the next: the joined user list, the
// name table of the user lists, the texts of the values made for a section
// and its pairs, which point into them and into the share.
struct SectionScratch {
    std::string users;
    vlibc::OwnedHash names;
    std::string invalid, valid, read, write, comment;
    Pairs pairs;
};

// One share's section in its fixed line order, appended to the file.
bool GeneralSectionDump(const VEXA_SHARE &share, SectionScratch &scratch, vlibc::SectionFile &file)
{
    // The record was checked when it was stored; a database written by
    // another program is checked again here, since a line break in any of
    // these texts would give smb.conf lines of the text's choosing.
    if (!ShareTextsAreSafe(share)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    const std::string_view readList = share.szReadList;
    const std::string_view writeList = share.szWriteList;
    std::string &users = scratch.users;
    users.assign(writeList);
    if (!users.empty() && !readList.empty()) {
        users += ',';
    }
    users += readList;
    if (RemoveSameUsers(users.data(), scratch.names) < 0) {
        VLIBC_LOG("RemoveSameUsers() failed! vexaerr=0x%04X, szUserList=[%s]",
                  static_cast<unsigned>(VLIBCErrorCodeGet()), users.c_str());
        return false;
    }
    // The list is rewritten in place and never grows.
    users.resize(std::strlen(users.c_str()));
    Pairs &pairs = scratch.pairs;
    pairs.clear();
    if (share.status & VEXA_SHARE_STATUS_DISABLED) {
        pairs.emplace_back("forbidden", Wrapped(share.szInvalidUsers, scratch.invalid));
        pairs.emplace_back("invalid users", "nobody,@users,nobody");
    } else {
        pairs.emplace_back("invalid users", Wrapped(share.szInvalidUsers, scratch.invalid));
    }
    pairs.emplace_back("valid users", Wrapped(users, scratch.valid));
    pairs.emplace_back("comment", scratch.comment.assign("\"").append(share.szComment).append("\""));
    pairs.emplace_back("path", share.szPath);
    pairs.emplace_back("guest ok", "yes");
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionPairs(pairs, share);
    } else {
        pairs.emplace_back("browseable", YesNo(share.browseable != 0));
    }
    BitPairs(pairs, share.status, share.ftpFlags);
    pairs.emplace_back("read list", Wrapped(readList, scratch.read));
    pairs.emplace_back("write list", Wrapped(writeList, scratch.write));
    pairs.emplace_back("writeable", "yes");
    return file.Append(share.szName, pairs, kShareFormat) > 0;
}

// The walk over every record, hidden ones included: true when it reached
// the end of the database with every share's section after the sections
// the file holds. The new file is about as large as the old one of
// oldSize bytes in oldSections sections.
bool ShareSectionsDump(VEXA_SHARE_DB *pShareDb, vlibc::SectionFile &file, size_t oldSize, size_t oldSections)
{
    if (VLIBCBdbCursorSetType(pShareDb->pDb, VLIBC_BDB_CURSOR_FIRST) != 0) {
        VLIBC_LOG("VLIBCBdbCursorSetType() failed, vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    SectionScratch scratch;
    file.Reserve(oldSize + oldSize / 8, oldSections + oldSections / 8);
    bool first = true;
    while (VLIBCBdbCursorGet(pShareDb->pDb, 0, &pShareDb->pKey, &pShareDb->cbKey, &pShareDb->pValue,
                             &pShareDb->cbValue) == 0) {
        if (first) {
            first = false;
            if (VLIBCBdbCursorSetType(pShareDb->pDb, VLIBC_BDB_CURSOR_NEXT) != 0) {
                VLIBC_LOG("VLIBCBdbCursorSetType() failed, vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
                return false;
            }
        }
        const char *key = static_cast<const char *>(pShareDb->pKey);
        if (!key || pShareDb->cbKey == 0) {
            VLIBC_LOG("VLIBCBdbCursorGet() get a NULL key!");
            continue;
        }
        const std::string name(key, strnlen(key, pShareDb->cbKey));
        if (name.starts_with('#')) {
            if (VEXAShareSectionTypeGet(name.c_str() + 1) == 1) {
                VLIBC_LOG("Share DB has useless reserved section[%s]!" VLIBC_ERR_SUFFIX, name.c_str() + 1,
                          VLIBC_ERR_ARGS);
            }
            continue;
        }
        if (VEXAShareDBUnPack(pShareDb->pValue, pShareDb->cbValue, share.ptr()) != 0) {
            VLIBC_LOG("VEXAShareDBUnPack() failed!! vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
            return false;
        }
        if (!GeneralSectionDump(*share.get(), scratch, file)) {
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
    const size_t oldSize = SizeOf(old.get());
    old.reset();
    // The new file in the section model: the reserved sections added as
    // the section writer adds them (the first after the empty line an
    // empty file gets), the shares' sections after them as they come.
    vlibc::SectionFile file;
    size_t oldSections = 0;
    if (!ReservedSectionDump(file, &oldSections)) {
        VLIBC_LOG("Failed to ReservedSectionDump." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (!ShareSectionsDump(pShareDb, file, oldSize, oldSections)) {
        return -1;
    }
    FILE *out = rw.Out();
    file.Write(out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const int err = errno;
        VLIBC_ERR(VLIBC_ERR_WRITE);
        errno = err;
        VLIBC_LOG("fflush failed!! errno=%d/%m", err);
        return -1;
    }
    return rw.Commit(VLIBC_HERE);
}
