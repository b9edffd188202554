// smb.conf regenerated from the share database.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The old file is read in pieces of this size, the new one written in them.
constexpr size_t kReadPiece = 1 << 18;

const char *YesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// The names of the old file's sections, in file order: headers are lines
// that begin with "[" and end with "]" but for white space, as every reader
// of the file takes them. The file holds a section per share and only a few
// of its lines are headers: it is read in large pieces and searched for
// brackets that begin a line, not split into lines.
class SectionNameScan {
public:
    explicit SectionNameScan(std::vector<std::string> &names) : names_(names) {}

    // The next piece of the file; false on a header too long.
    bool Feed(std::string_view piece)
    {
        for (size_t pos = 0; pos < piece.size();) {
            if (inLine_) {
                const size_t end = piece.find('\n', pos);
                const size_t stop = end == std::string_view::npos ? piece.size() : end + 1;
                line_.append(piece.substr(pos, stop - pos));
                pos = stop;
                if (end != std::string_view::npos && !LineDone()) {
                    return false;
                }
                continue;
            }
            // The next bracket at the start of a line: first in the file,
            // or after a line break, perhaps the last of the piece before.
            size_t open = piece.find('[', pos);
            while (open != std::string_view::npos && !(open == 0 ? lineStart_ : piece[open - 1] == '\n')) {
                open = piece.find('[', open + 1);
            }
            if (open == std::string_view::npos) {
                lineStart_ = piece.back() == '\n';
                return true;
            }
            inLine_ = true;
            pos = open;
        }
        lineStart_ = !inLine_ && !piece.empty() && piece.back() == '\n';
        return true;
    }
    // The end of the file: the last line may have no line break.
    bool End() { return !inLine_ || LineDone(); }

private:
    bool LineDone()
    {
        // Header lines are read into a buffer of this size (with the NUL)
        // by every program that lists sections; a longer one is refused.
        constexpr size_t kHeaderMax = 1023;
        inLine_ = false;
        lineStart_ = true;
        const std::string_view line = line_;
        const size_t last = line.find_last_not_of(" \t\n\r\v\f");
        if (last != 0 && line[last] == ']') {
            if (line.size() > kHeaderMax) {
                VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
                return false;
            }
            names_.emplace_back(line.substr(1, last - 1));
        }
        line_.clear();
        return true;
    }

    std::vector<std::string> &names_;
    std::string line_;    // the line that begins with a bracket, so far
    bool inLine_ = false; // inside such a line
    bool lineStart_ = true;
};

bool SectionNames(FILE *in, std::vector<std::string> &names)
{
    SectionNameScan scan(names);
    const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
    for (;;) {
        const size_t got = std::fread(piece.get(), 1, kReadPiece, in);
        if (got > 0 && !scan.Feed({piece.get(), got})) {
            return false;
        }
        if (got < kReadPiece) {
            break;
        }
    }
    if (std::ferror(in)) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return false;
    }
    return scan.End();
}

// The sections the file keeps whatever the database holds: every reserved
// section of the old file, in its order.
bool ReservedSectionDump(FILE *old, FILE *out)
{
    std::vector<std::string> names;
    if (!SectionNames(old, names) || names.empty()) {
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NONE) {
            VLIBC_ERR(VLIBC_ERR_SECTION_NOT_FOUND);
        }
        VLIBC_LOG("VLIBCFileEnumSection failed! [%s]" VLIBC_ERR_SUFFIX, kSmbConfPath, VLIBC_ERR_ARGS);
        return false;
    }
    // A section header only the first of whose copies the reader would see:
    // copying it twice would give the new file two sections of one name.
    std::set<std::string> written;
    for (const std::string &entry : names) {
        const char *name = entry.c_str();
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

// One line of a share's section: a tab, the key, "=", the value.
void Pair(std::string &out, std::string_view key, std::string_view value)
{
    out += '\t';
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

// The yes/no line of each status and FTP key, made once per regeneration:
// every share's section appends them whole instead of piece by piece.
class BitLines {
public:
    BitLines()
    {
        Fill(status_, kSmbStatusKeys);
        Fill(ftp_, kSmbFtpKeys);
    }
    void Status(std::string &out, int flags) const { Append(out, status_, flags); }
    void Ftp(std::string &out, int flags) const { Append(out, ftp_, flags); }

private:
    struct Line {
        std::string yes, no;
        int bit;
    };
    template <size_t N>
    static void Fill(std::vector<Line> &lines, const SmbBitKey (&keys)[N])
    {
        for (const SmbBitKey &k : keys) {
            Line line{.yes = {}, .no = {}, .bit = k.bit};
            Pair(line.yes, k.key, YesNo(true));
            Pair(line.no, k.key, YesNo(false));
            lines.push_back(std::move(line));
        }
    }
    static void Append(std::string &out, const std::vector<Line> &lines, int flags)
    {
        for (const Line &line : lines) {
            out += flags & line.bit ? line.yes : line.no;
        }
    }
    std::vector<Line> status_, ftp_;
};

// A user list wrapped in "nobody": "nobody,a,b,nobody", or "nobody,nobody".
void ListLine(std::string &out, std::string_view key, std::string_view list)
{
    out += '\t';
    out += key;
    out += "=nobody,";
    out += list;
    out += list.empty() ? "nobody\n" : ",nobody\n";
}

// The read and write lists of the shares, each name once. Shares of one
// appliance mostly repeat a few pairs of lists: each pair is cleaned once
// per regeneration (the cleaning gives the same text for the same lists).
class ValidUsers {
public:
    // The lists of the share together into `users`; false when the
    // cleaning fails.
    bool Get(const VEXA_SHARE &share, std::string &users)
    {
        const std::string_view write(share.szWriteList);
        const std::string_view read(share.szReadList);
        // Both lists, the comma between them; the string adds the NUL.
        users.assign(write);
        if (!write.empty() && !read.empty()) {
            users += ',';
        }
        users += read;
        if (const auto known = cleaned_.find(users); known != cleaned_.end()) {
            users = known->second;
            return true;
        }
        std::string joined = users;
        if (RemoveSameUsers(users.data()) < 0) {
            VLIBC_LOG("RemoveSameUsers() failed! vexaerr=0x%04X, szUserList=[%s]",
                      static_cast<unsigned>(VLIBCErrorCodeGet()), users.c_str());
            return false;
        }
        // The list is rewritten in place and never grows.
        users.resize(std::strlen(users.c_str()));
        if (cleaned_.size() < kKept) {
            cleaned_.emplace(std::move(joined), users);
        }
        return true;
    }

private:
    // Enough for the pairs of any appliance, bounded for one whose shares
    // all differ.
    static constexpr size_t kKept = 4096;
    std::unordered_map<std::string, std::string> cleaned_;
};

void EncryptionLines(std::string &out, const VEXA_SHARE &share)
{
    const bool locked = share.status & VEXA_SHARE_STATUS_LOCKED;
    const bool shown = share.browseable != 0;
    // A locked share is never browseable, whatever it says.
    Pair(out, "browseable", locked ? "no" : YesNo(shown));
    Pair(out, "encryption", locked ? (shown ? "show" : "no") : (shown ? "yes" : "hide"));
    if (share.status & VEXA_SHARE_STATUS_AUTODECRYPT) {
        Pair(out, "autodecrypt", "yes");
    }
    Pair(out, "lenEncKey", share.keyLength == 16 ? "16" : "32");
}

// One share's section in its fixed line order, built whole and written
// with one call.
bool GeneralSectionDump(FILE *out, const VEXA_SHARE &share, ValidUsers &validUsers, const BitLines &bitLines,
                        std::string &section, std::string &users)
{
    // The record was checked when it was stored; a database written by
    // another program is checked again here, since a line break in any of
    // these texts would give smb.conf lines of the text's choosing.
    if (!ShareTextsAreSafe(share)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    if (!validUsers.Get(share, users)) {
        return false;
    }
    section.clear();
    section += '[';
    section += share.szName;
    section += "]\n";
    if (share.status & VEXA_SHARE_STATUS_DISABLED) {
        ListLine(section, "forbidden", share.szInvalidUsers);
        Pair(section, "invalid users", "nobody,@users,nobody");
    } else {
        ListLine(section, "invalid users", share.szInvalidUsers);
    }
    ListLine(section, "valid users", users);
    section += "\tcomment=\"";
    section += share.szComment;
    section += "\"\n";
    Pair(section, "path", share.szPath);
    Pair(section, "guest ok", "yes");
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionLines(section, share);
    } else {
        Pair(section, "browseable", YesNo(share.browseable != 0));
    }
    bitLines.Status(section, share.status);
    bitLines.Ftp(section, share.ftpFlags);
    ListLine(section, "read list", share.szReadList);
    ListLine(section, "write list", share.szWriteList);
    Pair(section, "writeable", "yes");
    return std::fwrite(section.data(), 1, section.size(), out) == section.size();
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
    ValidUsers validUsers;
    const BitLines bitLines;
    std::string section;
    std::string users;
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
        if (!GeneralSectionDump(out, *share.get(), validUsers, bitLines, section, users)) {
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
    FILE *out = rw.Out();
    // The file holds a section per share: written in large pieces.
    std::setvbuf(out, nullptr, _IOFBF, kReadPiece);
    // The file begins with an empty line, as it always has.
    std::fputc('\n', out);
    const bool reserved = ReservedSectionDump(old.get(), out);
    old.reset();
    if (!reserved) {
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
