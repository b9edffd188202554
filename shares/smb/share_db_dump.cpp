// smb.conf regenerated from the share database.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // The names are listed first, as they stand, and only the few reserved
    // ones kept: a file of a section per share holds thousands of others.
    std::vector<std::string> reserved;
    const int count = vlibc::ForEachSectionName(kSmbConfPath, [&reserved](const char *szSection) {
        if (VEXAShareSectionTypeGet(szSection) == 1) {
            reserved.emplace_back(szSection);
        }
        return true;
    });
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
    for (const std::string &kept : reserved) {
        const char *name = kept.c_str();
        vlibc::OwnedHash section;
        if (SmbSectionRead(kSmbConfPath, name, 512, section) < 0) {
            VLIBC_LOG("Failed to get section on %s:[%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, name, VLIBC_ERR_ARGS);
            return false;
        }
        // A header only the first of whose copies a reader sees is added
        // once: the second finds its section there already. The pairs are
        // carried over as they stand: each came off one line of the old
        // file, and a CR inside a value (which the section writers refuse
        // from callers) is read by Samba as part of that line.
        if (!vlibc::SectionFile::CanStore(name, nullptr) || !SmbHashIsSafe(section.get(), SmbLineTextIsSafe)) {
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

// The pairs of one share's section in their order, held where the walk
// makes them: as many as a share that is disabled and encrypted with every
// pair of its encryption has.
class Pairs {
public:
    void Add(std::string_view key, std::string_view value) { pairs_[count_++] = {key, value}; }
    std::span<const vlibc::SectionFile::PairView> All() const { return {pairs_.data(), count_}; }

private:
    // The two invalid-users pairs of a disabled share, valid users,
    // comment, path and guest ok, the four pairs of an encrypted share, the
    // bit keys, the two lists and writeable.
    static constexpr size_t kMost = 2 + 4 + 4 + std::size(kSmbStatusKeys) + std::size(kSmbFtpKeys) + 3;
    std::array<vlibc::SectionFile::PairView, kMost> pairs_;
    size_t count_ = 0;
};

// The values of a section's pairs that are made of the share's texts, each
// put after the last in one text sized once for the share: the walk
// makes five of them for each of thousands of shares. The views it gives
// hold until the text is sized again.
class MadeValues {
public:
    // Room for the values of a share, made of texts of that many bytes in
    // all (the two lists counted twice: alone and joined).
    MadeValues(std::string &text, size_t textBytes)
    {
        text.resize(textBytes + kFrameBytes);
        at_ = text.data();
    }

    // The text between two others.
    std::string_view Framed(std::string_view before, std::string_view inside, std::string_view after)
    {
        char *const start = at_;
        Put(before);
        Put(inside);
        Put(after);
        return {start, static_cast<size_t>(at_ - start)};
    }
    // A user list wrapped in "nobody": "nobody,a,b,nobody", or
    // "nobody,nobody".
    std::string_view Wrapped(std::string_view list)
    {
        return list.empty() ? Framed(kNobody, {}, "nobody") : Framed(kNobody, list, ",nobody");
    }
    // The writers and the readers in one list, each name once
    // (RemoveSameUsers with the walk's name table), wrapped in "nobody";
    // false, with the joined list in *pValue, when that fails.
    bool WrappedUsers(std::string_view writers, std::string_view readers, vlibc::OwnedHash &names,
                      std::string_view *pValue)
    {
        char *const start = at_;
        Put(kNobody);
        char *const list = at_;
        Put(writers);
        if (!writers.empty() && !readers.empty()) {
            Put(",");
        }
        Put(readers);
        *at_ = '\0';
        if (RemoveSameUsers(list, names) < 0) {
            *pValue = list;
            return false;
        }
        // The list is rewritten in place and never grows.
        at_ = list + std::strlen(list);
        Put(at_ == list ? "nobody" : ",nobody");
        *pValue = {start, static_cast<size_t>(at_ - start)};
        return true;
    }

private:
    static constexpr std::string_view kNobody = "nobody,";
    // What the five values add to the texts at most: the comment's two
    // quotes, "nobody," and ",nobody" around four lists, and the comma that
    // joins the two lists (whose NUL the ",nobody" after them takes).
    static constexpr size_t kFrameBytes = 2 + 4 * 14 + 1;

    void Put(std::string_view piece)
    {
        if (!piece.empty()) {
            std::memcpy(at_, piece.data(), piece.size());
            at_ += piece.size();
        }
    }

    char *at_;
};

std::string_view YesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// The yes/no pairs of the bit keys of both tables, in turn.
void BitPairs(Pairs &pairs, int status, int ftpFlags)
{
    for (const SmbBitKey &k : kSmbStatusKeys) {
        pairs.Add(k.key, YesNo((status & k.bit) != 0));
    }
    for (const SmbBitKey &k : kSmbFtpKeys) {
        pairs.Add(k.key, YesNo((ftpFlags & k.bit) != 0));
    }
}

void EncryptionPairs(Pairs &pairs, const VEXA_SHARE &share)
{
    const bool locked = share.status & VEXA_SHARE_STATUS_LOCKED;
    const bool shown = share.browseable != 0;
    // A locked share is never browseable, whatever it says; its encryption
    // line tells whether it is shown.
    static constexpr std::string_view kEncryption[2][2] = {{"hide", "yes"}, {"no", "show"}};
    pairs.Add("browseable", YesNo(!locked && shown));
    pairs.Add("encryption", kEncryption[locked][shown]);
    if (share.status & VEXA_SHARE_STATUS_AUTODECRYPT) {
        pairs.Add("autodecrypt", "yes");
    }
    pairs.Add("lenEncKey", share.keyLength == 16 ? "16" : "32");
}

// What the walk keeps from one share to the next: the name table of the
// user lists and the text of the values made for a section.
struct SectionScratch {
    vlibc::OwnedHash names;
    std::string values;
};

// One share's section in its fixed line order, appended to the file.
bool GeneralSectionDump(const VEXA_SHARE &share, SectionScratch &scratch, vlibc::SectionFile &file)
{
    // The record was checked when it was stored; a database written by
    // another program is checked again here, since a line break in any of
    // these texts would give smb.conf lines of the text's choosing.
    const ShareTexts texts = ShareTextsOf(share);
    if (!ShareTextsAreSafe(texts)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    MadeValues made(scratch.values,
                    texts.invalid.size() + texts.comment.size() + 2 * (texts.read.size() + texts.write.size()));
    std::string_view users;
    if (!made.WrappedUsers(texts.write, texts.read, scratch.names, &users)) {
        VLIBC_LOG("RemoveSameUsers() failed! vexaerr=0x%04X, szUserList=[%.*s]",
                  static_cast<unsigned>(VLIBCErrorCodeGet()), static_cast<int>(users.size()), users.data());
        return false;
    }
    // The pairs point into the made values and into the share.
    Pairs pairs;
    if (share.status & VEXA_SHARE_STATUS_DISABLED) {
        pairs.Add("forbidden", made.Wrapped(texts.invalid));
        pairs.Add("invalid users", "nobody,@users,nobody");
    } else {
        pairs.Add("invalid users", made.Wrapped(texts.invalid));
    }
    pairs.Add("valid users", users);
    pairs.Add("comment", made.Framed("\"", texts.comment, "\""));
    pairs.Add("path", texts.path);
    pairs.Add("guest ok", "yes");
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionPairs(pairs, share);
    } else {
        pairs.Add("browseable", YesNo(share.browseable != 0));
    }
    BitPairs(pairs, share.status, share.ftpFlags);
    pairs.Add("read list", made.Wrapped(texts.read));
    pairs.Add("write list", made.Wrapped(texts.write));
    pairs.Add("writeable", "yes");
    return file.Append(share.szName, pairs.All(), kShareFormat) > 0;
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
