// The helpers of the share family.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "share_int.h"
#include "vexa/volume.h"
#include "vlibc/lock.h"
#include "vlibc/unicode.h"

namespace shares::internal {

int ShareKeyMake(const char *szName, char *key)
{
    const int len = VLIBCUnicodeUTF8StrUpper(szName, key, VEXA_SHARE_KEY_MAX);
    if (len < 0) {
        return -1;
    }
    if (len >= VEXA_SHARE_KEY_MAX) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return len + 1;
}

bool ShareNameInSet(const char *szName, std::initializer_list<std::string_view> set)
{
    if (!szName) {
        return false;
    }
    // An ASCII name upper-cases letter for letter, each to its ASCII capital
    // or (as 'i' in a Turkish locale) to a longer sequence that is not
    // ASCII: one whose length is no entry's cannot equal an entry, and is
    // not sent through the case mapping. smb.conf's readers ask this for
    // every section header of a file holding a section per share.
    size_t ascii = 0;
    while (szName[ascii] != '\0' && static_cast<unsigned char>(szName[ascii]) < 0x80) {
        ++ascii;
    }
    if (szName[ascii] == '\0' &&
        std::none_of(set.begin(), set.end(), [ascii](std::string_view entry) { return entry.size() == ascii; })) {
        return false;
    }
    // The longest entry is short; a name whose upper case is longer than
    // the key cannot equal one.
    char upper[VEXA_SHARE_KEY_MAX];
    const int len = VLIBCUnicodeUTF8StrUpper(szName, upper, sizeof(upper));
    if (len < 0 || len >= static_cast<int>(sizeof(upper))) {
        return false;
    }
    const std::string_view name(upper, static_cast<size_t>(len));
    for (std::string_view entry : set) {
        if (entry.size() != name.size()) {
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < entry.size() && same; ++i) {
            same = std::toupper(static_cast<unsigned char>(entry[i])) == static_cast<unsigned char>(name[i]);
        }
        if (same) {
            return true;
        }
    }
    return false;
}

namespace {

unsigned int Digits(unsigned long long v)
{
    unsigned int d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

unsigned int SignedDigits(int v)
{
    const long long w = v;
    return w < 0 ? 1 + Digits(static_cast<unsigned long long>(-w)) : Digits(static_cast<unsigned long long>(w));
}

size_t TextLen(const char *sz)
{
    return sz ? std::strlen(sz) : 0;
}

} // namespace

unsigned int SharePackedLength(const VEXA_SHARE &share)
{
    unsigned long long base = kShareValueFields; // the NULs
    const char *const texts[] = {share.szName,         kShareValueTag,    share.szComment, share.szPath,
                                 share.szInvalidUsers, share.szWriteList, share.szReadList};
    for (const char *sz : texts) {
        base += TextLen(sz);
    }
    base += SignedDigits(share.version) + SignedDigits(share.browseable) + SignedDigits(share.ftpFlags) +
            SignedDigits(share.status) + SignedDigits(share.keyLength);
    // Field 12 counts its own digits: the fewest digits that still spell
    // the total they make, so that a total pushed to 100 by its own two
    // digits takes the third.
    unsigned int digits = 1;
    while (Digits(base + digits) != digits) {
        ++digits;
    }
    const unsigned long long total = base + digits;
    return total > 0xFFFFFFFFull ? 0 : static_cast<unsigned int>(total);
}

bool SharePathIsUsbVolume(const char *szPath)
{
    VOL_PATH_INFO info;
    return szPath && VEXAVolumeRootPathParse(szPath, &info) == 0 && info.kind == VOL_PATH_KIND_USB &&
           std::strcmp(info.root, szPath) == 0;
}

bool SharePathIsSata(const char *szPath)
{
    return szPath && std::string_view(szPath).starts_with("/volumeSATA");
}

bool SharePathIsGluster(const char *szPath)
{
    VOL_PATH_INFO info;
    return szPath && VEXAVolumeRootPathParse(szPath, &info) == 0 && info.kind == VOL_PATH_KIND_GLUSTER;
}

bool CopyText(char *szDst, int cbDst, std::string_view text)
{
    if (cbDst < 1 || text.size() >= static_cast<size_t>(cbDst)) {
        if (cbDst >= 1) {
            szDst[0] = '\0';
        }
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return false;
    }
    std::memcpy(szDst, text.data(), text.size());
    szDst[text.size()] = '\0';
    return true;
}

ShareDbReader::ShareDbReader(const char *szFile, int iLine) : file_(szFile), line_(iLine)
{
    if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_SH, kShareLockSeconds) != 0) {
        VLIBCErrorSet(VLIBC_ERR_LOCK, file_, line_);
        return;
    }
    locked_ = true;
    db_ = VEXAShareDBOpen();
    if (!db_) {
        VLIBCErrorSet(VLIBC_ERR_OPEN, file_, line_);
    }
}

ShareDbReader::~ShareDbReader()
{
    if (db_) {
        VEXAShareDBClose(db_);
    }
    if (locked_ && VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0) {
        VLIBCErrorSet(VLIBC_ERR_UNLOCK, file_, line_);
    }
}

int ShareStatusBitsGet(const VEXA_SHARE *pShare, int *pValue, int mask, int want)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, -1);
    VLIBC_CHECK_ARG(((void *)0) != pValue, -1);
    *pValue = (pShare->status & mask) == want ? 1 : 0;
    return 0;
}

} // namespace shares::internal
