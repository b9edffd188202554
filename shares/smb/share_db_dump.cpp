// smb.conf regenerated from the share database.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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
bool ReservedSectionDump(vlibc::SectionFile &file)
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

// The shares' sections, built line by line, each line from its pieces, in
// one text: handed to the new file whole, as one piece.
class SectionText {
public:
    explicit SectionText(size_t capacity) { text_.reserve(capacity); }
    std::string Take() { return std::move(text_); }

    template <typename... Pieces> void Line(const Pieces &...pieces) { (text_.append(std::string_view(pieces)), ...); }

    // A user list wrapped in "nobody": "nobody,a,b,nobody", or
    // "nobody,nobody"; the head is the line up to the first "nobody,".
    void ListLine(std::string_view head, std::string_view list)
    {
        if (list.empty()) {
            Line(head, "nobody\n");
        } else {
            Line(head, list, ",nobody\n");
        }
    }

private:
    std::string text_;
};

// The value and end of a yes/no line.
std::string_view YesNo(bool flag)
{
    return flag ? "=yes\n" : "=no\n";
}

// The yes/no lines of the bit keys of both tables, in turn.
void BitLines(SectionText &out, int status, int ftpFlags)
{
    for (const SmbBitKey &k : kSmbStatusKeys) {
        out.Line("\t", k.key, YesNo((status & k.bit) != 0));
    }
    for (const SmbBitKey &k : kSmbFtpKeys) {
        out.Line("\t", k.key, YesNo((ftpFlags & k.bit) != 0));
    }
}

void EncryptionLines(SectionText &out, const VEXA_SHARE &share)
{
    const bool locked = share.status & VEXA_SHARE_STATUS_LOCKED;
    const bool shown = share.browseable != 0;
    // A locked share is never browseable, whatever it says; its encryption
    // line tells whether it is shown.
    static constexpr std::string_view kEncryption[2][2] = {{"hide", "yes"}, {"no", "show"}};
    out.Line(!locked && shown ? "\tbrowseable=yes\n" : "\tbrowseable=no\n");
    out.Line("\tencryption=", kEncryption[locked][shown], "\n");
    if (share.status & VEXA_SHARE_STATUS_AUTODECRYPT) {
        out.Line("\tautodecrypt=yes\n");
    }
    out.Line(share.keyLength == 16 ? "\tlenEncKey=16\n" : "\tlenEncKey=32\n");
}

// What the walk keeps from one share to the next: the sections written so
// far, the joined user list and the name table of the user lists.
struct SectionScratch {
    explicit SectionScratch(size_t capacity) : text(capacity) {}
    SectionText text;
    std::string users;
    vlibc::OwnedHash names;
};

// One share's section in its fixed line order, after those of the shares
// before it.
bool GeneralSectionDump(const VEXA_SHARE &share, SectionScratch &scratch)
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
    SectionText &text = scratch.text;
    text.Line("[", share.szName, "]\n");
    if (share.status & VEXA_SHARE_STATUS_DISABLED) {
        text.ListLine("\tforbidden=nobody,", share.szInvalidUsers);
        text.Line("\tinvalid users=nobody,@users,nobody\n");
    } else {
        text.ListLine("\tinvalid users=nobody,", share.szInvalidUsers);
    }
    text.ListLine("\tvalid users=nobody,", users);
    text.Line("\tcomment=\"", share.szComment, "\"\n");
    text.Line("\tpath=", share.szPath, "\n");
    text.Line("\tguest ok=yes\n");
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionLines(text, share);
    } else {
        text.Line(share.browseable != 0 ? "\tbrowseable=yes\n" : "\tbrowseable=no\n");
    }
    BitLines(text, share.status, share.ftpFlags);
    text.ListLine("\tread list=nobody,", readList);
    text.ListLine("\twrite list=nobody,", writeList);
    text.Line("\twriteable=yes\n");
    return true;
}

// The walk over every record, hidden ones included: true when it reached
// the end of the database with every share's section after the sections
// the file holds. The new file is about as large as the old one of
// oldSize bytes.
bool ShareSectionsDump(VEXA_SHARE_DB *pShareDb, vlibc::SectionFile &file, size_t oldSize)
{
    if (VLIBCBdbCursorSetType(pShareDb->pDb, VLIBC_BDB_CURSOR_FIRST) != 0) {
        VLIBC_LOG("VLIBCBdbCursorSetType() failed, vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    SectionScratch scratch(oldSize + oldSize / 8);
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
        if (!GeneralSectionDump(*share.get(), scratch)) {
            VLIBC_LOG("GeneralSectionDump() failed!! key=%s, vexaerr=0x%04X", name.c_str(),
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
            return false;
        }
    }
    if (VLIBCErrorCodeGet() != VLIBC_ERR_BDB_NO_MORE) {
        return false;
    }
    file.AppendText(scratch.text.Take());
    return true;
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
    if (!ReservedSectionDump(file)) {
        VLIBC_LOG("Failed to ReservedSectionDump." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (!ShareSectionsDump(pShareDb, file, oldSize)) {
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
