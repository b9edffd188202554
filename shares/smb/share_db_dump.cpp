// smb.conf regenerated from the share database.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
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

const char *YesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// The names of the old file's sections, in file order: headers are lines
// that begin with "[" and end with "]" but for white space, as every reader
// of the file takes them. The file is read with one pass over its bytes:
// it holds a section per share, and only a few of its lines are headers.
bool SectionNames(FILE *in, std::vector<std::string> &names)
{
    // Header lines are read into a buffer of this size (with the NUL) by
    // every program that lists sections; a longer one is refused.
    constexpr size_t kHeaderMax = 1023;
    struct stat st;
    if (fstat(fileno(in), &st) != 0) {
        VLIBC_ERR(VLIBC_ERR_STAT);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), in);
    if (std::ferror(in)) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return false;
    }
    text.resize(got);
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + pos, end - pos);
        pos = end;
        if (line.front() != '[') {
            continue;
        }
        const size_t last = line.find_last_not_of(" \t\n\r\v\f");
        if (last == 0 || line[last] != ']') {
            continue;
        }
        if (line.size() > kHeaderMax) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return false;
        }
        names.emplace_back(line.substr(1, last - 1));
    }
    return true;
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

// A user list wrapped in "nobody": "nobody,a,b,nobody", or "nobody,nobody".
void ListLine(std::string &out, std::string_view key, std::string_view list)
{
    out += '\t';
    out += key;
    out += "=nobody,";
    out += list;
    out += list.empty() ? "nobody\n" : ",nobody\n";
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
bool GeneralSectionDump(FILE *out, const VEXA_SHARE &share, std::string &section)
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
    ListLine(section, "valid users", users.get());
    Pair(section, "comment", std::string("\"") + share.szComment + "\"");
    Pair(section, "path", share.szPath);
    Pair(section, "guest ok", "yes");
    if (share.status & VEXA_SHARE_STATUS_ENCRYPTED) {
        EncryptionLines(section, share);
    } else {
        Pair(section, "browseable", YesNo(share.browseable != 0));
    }
    for (const SmbBitKey &l : kSmbStatusKeys) {
        Pair(section, l.key, YesNo(share.status & l.bit));
    }
    for (const SmbBitKey &l : kSmbFtpKeys) {
        Pair(section, l.key, YesNo(share.ftpFlags & l.bit));
    }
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
    std::string section;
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
        if (!GeneralSectionDump(out, *share.get(), section)) {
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
    std::setvbuf(out, nullptr, _IOFBF, 1 << 18);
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
