// smb.conf regenerated from the share database.
#include <algorithm>
#include <array>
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

// The old file is read in pieces of this size.
constexpr size_t kReadPiece = 1 << 18;
// The share sections are gathered and written in pieces of at least this
// size: a write per section, or per few kilobytes of the stream's own
// buffer, costs more in system calls than the bytes cost to copy.
constexpr size_t kWritePiece = 1 << 20;

// The reserved sections of the old file, in file order: headers are lines
// that begin with "[" and end with "]" but for white space, as every reader
// of the file takes them. The file holds a section per share and only a few
// of its lines are headers: it is read in large pieces and searched for
// brackets that begin a line, not split into lines, and only the names of
// reserved sections are kept.
class ReservedNameScan {
public:
    explicit ReservedNameScan(std::vector<std::string> &names) : names_(names) {}

    // The next piece of the file (not empty); false on a header too long.
    bool Feed(std::string_view piece)
    {
        size_t pos = 0;
        if (inLine_) {
            // The rest of a line that begins with a bracket in a piece before.
            const size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                line_.append(piece);
                return true;
            }
            line_.append(piece.substr(0, end + 1));
            inLine_ = false;
            if (!LineDone(line_)) {
                return false;
            }
            pos = end + 1;
        }
        for (;;) {
            // The next bracket at the start of a line: first in the file,
            // or after a line break, perhaps the last of the piece before.
            size_t open = piece.find('[', pos);
            while (open != std::string_view::npos && !(open == 0 ? lineStart_ : piece[open - 1] == '\n')) {
                open = piece.find('[', open + 1);
            }
            if (open == std::string_view::npos) {
                break;
            }
            const size_t end = piece.find('\n', open);
            if (end == std::string_view::npos) {
                line_.assign(piece.substr(open));
                inLine_ = true;
                return true;
            }
            if (!LineDone(piece.substr(open, end + 1 - open))) {
                return false;
            }
            pos = end + 1;
        }
        lineStart_ = piece.back() == '\n';
        return true;
    }
    // The end of the file: the last line may have no line break. False on
    // a header too long.
    bool End()
    {
        if (inLine_) {
            inLine_ = false;
            return LineDone(line_);
        }
        return true;
    }
    // Headers seen, reserved or not.
    size_t Headers() const { return headers_; }

private:
    // One line that begins with a bracket, with its line break if it has one.
    bool LineDone(std::string_view line)
    {
        // Header lines are read into a buffer of this size (with the NUL)
        // by every program that lists sections; a longer one is refused.
        constexpr size_t kHeaderMax = 1023;
        size_t end = line.size();
        while (end > 0 && std::string_view(" \t\n\r\v\f").find(line[end - 1]) != std::string_view::npos) {
            --end;
        }
        // "[" alone is no header; "[]" is one without a name.
        if (end < 2 || line[end - 1] != ']') {
            return true;
        }
        if (line.size() > kHeaderMax) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return false;
        }
        ++headers_;
        name_.assign(line.substr(1, end - 2));
        if (VEXAShareSectionTypeGet(name_.c_str()) == 1) {
            names_.push_back(name_);
        }
        return true;
    }

    std::vector<std::string> &names_;
    std::string line_;    // a line that begins with a bracket, so far
    std::string name_;    // the name of the header at hand
    bool inLine_ = false; // inside such a line at the end of the last piece
    bool lineStart_ = true;
    size_t headers_ = 0;
};

// The names of the reserved sections of the old file into `names`, and the
// number of its headers; false when it cannot be read or has a header too
// long.
bool ReservedSectionNames(FILE *in, std::vector<std::string> &names, size_t &headers)
{
    ReservedNameScan scan(names);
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
    const bool ended = scan.End();
    headers = scan.Headers();
    return ended;
}

// The sections the file keeps whatever the database holds: every reserved
// section of the old file, in its order.
bool ReservedSectionDump(FILE *old, FILE *out)
{
    std::vector<std::string> names;
    size_t headers = 0;
    if (!ReservedSectionNames(old, names, headers) || headers == 0) {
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

// The text of the new file as it is gathered: one block that grows only
// when a section needs more room than is left, so that the lines of a
// section are copied in with no check of room of their own.
class Gathered {
public:
    Gathered() : block_(std::make_unique_for_overwrite<char[]>(kGatherRoom)), room_(kGatherRoom) {}

    // Room for `n` more bytes: where they go.
    char *Room(size_t n)
    {
        if (room_ - used_ < n) {
            const size_t room = std::max(room_ * 2, used_ + n);
            auto block = std::make_unique_for_overwrite<char[]>(room);
            std::memcpy(block.get(), block_.get(), used_);
            block_ = std::move(block);
            room_ = room;
        }
        return block_.get() + used_;
    }
    // The bytes up to `end` (inside the room given last) are taken.
    void Took(const char *end) { used_ = static_cast<size_t>(end - block_.get()); }
    size_t Size() const { return used_; }
    // The gathered bytes to the stream, which then begins empty again: true
    // when all were written (a failure also stays in the stream's error
    // state).
    bool WriteTo(FILE *out)
    {
        const bool written = std::fwrite(block_.get(), 1, used_, out) == used_;
        used_ = 0;
        return written;
    }

private:
    // A piece and room for the sections that follow it before it is written.
    static constexpr size_t kGatherRoom = kWritePiece + (kWritePiece >> 2);
    std::unique_ptr<char[]> block_;
    size_t room_;
    size_t used_ = 0;
};

// Writes text into room made for it.
struct Cursor {
    char *at;
    void Put(std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
};

// The lines of a share's section apart from its own texts, as literals: the
// room a section needs is this much more than its texts.
constexpr std::string_view kForbiddenLine = "\tforbidden=nobody,";
constexpr std::string_view kDisabledInvalidLine = "\tinvalid users=nobody,@users,nobody\n";
constexpr std::string_view kInvalidLine = "\tinvalid users=nobody,";
constexpr std::string_view kValidLine = "\tvalid users=nobody,";
constexpr std::string_view kCommentLine = "\tcomment=\"";
constexpr std::string_view kCommentEnd = "\"\n";
constexpr std::string_view kPathLine = "\tpath=";
constexpr std::string_view kGuestLine = "\tguest ok=yes\n";
constexpr std::string_view kBrowseableYes = "\tbrowseable=yes\n";
constexpr std::string_view kBrowseableNo = "\tbrowseable=no\n";
constexpr std::string_view kEncryption[] = {"\tencryption=yes\n", "\tencryption=hide\n", "\tencryption=show\n",
                                            "\tencryption=no\n"};
constexpr std::string_view kAutodecryptLine = "\tautodecrypt=yes\n";
constexpr std::string_view kKey16Line = "\tlenEncKey=16\n";
constexpr std::string_view kKey32Line = "\tlenEncKey=32\n";
constexpr std::string_view kReadLine = "\tread list=nobody,";
constexpr std::string_view kWriteLine = "\twrite list=nobody,";
constexpr std::string_view kWriteableLine = "\twriteable=yes\n";
// The end of a user list line: after a list, or after "nobody," alone.
constexpr std::string_view kListEnd = ",nobody\n";
constexpr std::string_view kEmptyListEnd = "nobody\n";
// Every fixed text of a section at most once but the list ends (five lists),
// the header's brackets and the path's line break.
constexpr size_t kSectionFixedRoom =
    kForbiddenLine.size() + kDisabledInvalidLine.size() + kValidLine.size() + kCommentLine.size() + kCommentEnd.size() +
    kPathLine.size() + kGuestLine.size() + kBrowseableYes.size() + kEncryption[2].size() + kAutodecryptLine.size() +
    kKey32Line.size() + kReadLine.size() + kWriteLine.size() + kWriteableLine.size() + 5 * kListEnd.size() + 3 + 1;
static_assert(kInvalidLine.size() <= kForbiddenLine.size() + kDisabledInvalidLine.size());

// The yes/no lines of the status and FTP keys of a section, in their order,
// for one combination of bits: made the first time a share has it, since
// the shares of an appliance have only a few.
class BitLines {
public:
    std::string_view Get(int status, int ftp)
    {
        // Neighbouring shares mostly have the same bits.
        if (last_ && status == lastStatus_ && ftp == lastFtp_) {
            return *last_;
        }
        size_t index = 0;
        for (size_t i = 0; i < std::size(kSmbStatusKeys); ++i) {
            index |= (status & kSmbStatusKeys[i].bit) ? size_t{1} << i : 0;
        }
        for (size_t i = 0; i < std::size(kSmbFtpKeys); ++i) {
            index |= (ftp & kSmbFtpKeys[i].bit) ? size_t{1} << (std::size(kSmbStatusKeys) + i) : 0;
        }
        std::string &lines = lines_[index];
        if (lines.empty()) {
            for (const SmbBitKey &k : kSmbStatusKeys) {
                Pair(lines, k.key, status & k.bit);
            }
            for (const SmbBitKey &k : kSmbFtpKeys) {
                Pair(lines, k.key, ftp & k.bit);
            }
        }
        last_ = &lines;
        lastStatus_ = status;
        lastFtp_ = ftp;
        return lines;
    }

private:
    static void Pair(std::string &out, std::string_view key, bool flag)
    {
        out += '\t';
        out += key;
        out += flag ? "=yes\n" : "=no\n";
    }
    std::array<std::string, size_t{1} << (std::size(kSmbStatusKeys) + std::size(kSmbFtpKeys))> lines_;
    const std::string *last_ = nullptr;
    int lastStatus_ = 0;
    int lastFtp_ = 0;
};

// The read and write lists of the shares, each name once. Shares of one
// appliance mostly repeat a few pairs of lists: each pair is cleaned once
// per regeneration (the cleaning gives the same text for the same lists).
class ValidUsers {
public:
    // The lists of the share together, each name once, in `users` (valid
    // until the next call); false when the cleaning fails.
    bool Get(std::string_view write, std::string_view read, std::string_view &users)
    {
        // Both lists, the comma between them; the string adds the NUL.
        joined_.assign(write);
        if (!write.empty() && !read.empty()) {
            joined_ += ',';
        }
        joined_ += read;
        if (const auto known = cleaned_.find(joined_); known != cleaned_.end()) {
            users = known->second;
            return true;
        }
        std::string &list = cleaned_.size() < kKept ? cleaned_[joined_] : uncached_;
        list = joined_;
        if (RemoveSameUsers(list.data()) < 0) {
            VLIBC_LOG("RemoveSameUsers() failed! vexaerr=0x%04X, szUserList=[%s]",
                      static_cast<unsigned>(VLIBCErrorCodeGet()), list.c_str());
            cleaned_.erase(joined_);
            return false;
        }
        // The list is rewritten in place and never grows.
        list.resize(std::strlen(list.c_str()));
        users = list;
        return true;
    }

private:
    // Enough for the pairs of any appliance, bounded for one whose shares
    // all differ.
    static constexpr size_t kKept = 4096;
    std::unordered_map<std::string, std::string> cleaned_;
    std::string joined_;
    std::string uncached_;
};

// A user list wrapped in "nobody": "nobody,a,b,nobody", or "nobody,nobody".
inline void ListLine(Cursor &out, std::string_view line, std::string_view list)
{
    out.Put(line);
    if (list.empty()) {
        out.Put(kEmptyListEnd);
        return;
    }
    out.Put(list);
    out.Put(kListEnd);
}

// No byte of the stored value is one that SmbTextIsSafe looks for: then no
// text unpacked from it holds one either, and the texts need no check one
// by one (which costs more than the section's copying).
bool ValueIsPlain(const void *pValue, size_t cbValue)
{
    return !std::memchr(pValue, '\n', cbValue) && !std::memchr(pValue, '"', cbValue) &&
           !std::memchr(pValue, '\r', cbValue);
}

void EncryptionLines(Cursor &out, const VEXA_SHARE &share)
{
    const bool locked = share.status & VEXA_SHARE_STATUS_LOCKED;
    const bool shown = share.browseable != 0;
    // A locked share is never browseable, whatever it says.
    out.Put(!locked && shown ? kBrowseableYes : kBrowseableNo);
    out.Put(kEncryption[(locked ? 2 : 0) + (shown ? 0 : 1)]);
    if (share.status & VEXA_SHARE_STATUS_AUTODECRYPT) {
        out.Put(kAutodecryptLine);
    }
    out.Put(share.keyLength == 16 ? kKey16Line : kKey32Line);
}

// One share's section in its fixed line order, added to the gathered text.
// `plain`: the share was unpacked from a value that ValueIsPlain.
bool GeneralSectionDump(const VEXA_SHARE &share, bool plain, ValidUsers &validUsers, BitLines &bitLines, Gathered &text)
{
    // The record was checked when it was stored; a database written by
    // another program is checked again here, since a line break in any of
    // these texts would give smb.conf lines of the text's choosing.
    if (!plain && !ShareTextsAreSafe(share)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    const std::string_view name(share.szName);
    const std::string_view comment(share.szComment);
    const std::string_view path(share.szPath);
    const std::string_view invalid(share.szInvalidUsers);
    const std::string_view write(share.szWriteList);
    const std::string_view read(share.szReadList);
    std::string_view users;
    if (!validUsers.Get(write, read, users)) {
        return false;
    }
    const std::string_view bits = bitLines.Get(share.status, share.ftpFlags);
    Cursor out{text.Room(kSectionFixedRoom + bits.size() + name.size() + comment.size() + path.size() + invalid.size() +
                         users.size() + read.size() + write.size())};
    out.Put("[");
    out.Put(name);
    out.Put("]\n");
    if (share.status & VEXA_SHARE_STATUS_DISABLED) {
        ListLine(out, kForbiddenLine, invalid);
        out.Put(kDisabledInvalidLine);
    } else {
        ListLine(out, kInvalidLine, invalid);
    }
    ListLine(out, kValidLine, users);
    out.Put(kCommentLine);
    out.Put(comment);
    out.Put(kCommentEnd);
    out.Put(kPathLine);
    out.Put(path);
    out.Put("\n");
    out.Put(kGuestLine);
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionLines(out, share);
    } else {
        out.Put(share.browseable != 0 ? kBrowseableYes : kBrowseableNo);
    }
    out.Put(bits);
    ListLine(out, kReadLine, read);
    ListLine(out, kWriteLine, write);
    out.Put(kWriteableLine);
    text.Took(out.at);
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
    ValidUsers validUsers;
    BitLines bitLines;
    Gathered text;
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
        if (key[0] == '#') {
            const std::string rest(key + 1, strnlen(key + 1, pShareDb->cbKey - 1));
            if (VEXAShareSectionTypeGet(rest.c_str()) == 1) {
                VLIBC_LOG("Share DB has useless reserved section[%s]!" VLIBC_ERR_SUFFIX, rest.c_str(), VLIBC_ERR_ARGS);
            }
            continue;
        }
        if (VEXAShareDBUnPack(pShareDb->pValue, pShareDb->cbValue, share.ptr()) != 0) {
            VLIBC_LOG("VEXAShareDBUnPack() failed!! vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
            return false;
        }
        const bool plain = ValueIsPlain(pShareDb->pValue, pShareDb->cbValue);
        bool written = GeneralSectionDump(*share.get(), plain, validUsers, bitLines, text);
        if (written && text.Size() >= kWritePiece && !text.WriteTo(out)) {
            VLIBC_ERR(VLIBC_ERR_WRITE);
            written = false;
        }
        if (!written) {
            const std::string name(key, strnlen(key, pShareDb->cbKey));
            VLIBC_LOG("GeneralSectionDump() failed!! key=%s, vexaerr=0x%04X", name.c_str(),
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
            return false;
        }
    }
    if (VLIBCErrorCodeGet() != VLIBC_ERR_BDB_NO_MORE) {
        return false;
    }
    // The rest: a failed write stays in the stream's error state, which the
    // flush after the walk reports.
    text.WriteTo(out);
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
    FILE *out = rw.Out();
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
