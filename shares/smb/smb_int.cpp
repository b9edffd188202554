// The helpers of the Samba file writers.
#include "smb_int.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

namespace shares::internal {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101;

// Whether any of the eight bytes of the word is zero.
constexpr bool HasZeroByte(uint64_t word)
{
    return ((word - kEveryByte) & ~word & (kEveryByte << 7)) != 0;
}

bool IsLineBreakOrNul(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

} // namespace

bool SmbTextIsSafe(std::string_view text)
{
    // Every share's texts are looked at whenever smb.conf is written: eight
    // bytes at a time, a byte equal to CR or LF being a zero byte of the
    // word xor that byte in every place, and a text of a word or more ends
    // with the word of its last eight bytes, which may overlap the one
    // before.
    const auto safe = [](const char *at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof(word));
        return !HasZeroByte(word) && !HasZeroByte(word ^ (kEveryByte * '\r')) &&
               !HasZeroByte(word ^ (kEveryByte * '\n'));
    };
    const size_t size = text.size();
    if (size < sizeof(uint64_t)) {
        return std::none_of(text.begin(), text.end(), IsLineBreakOrNul);
    }
    for (size_t at = 0; at + sizeof(uint64_t) <= size; at += sizeof(uint64_t)) {
        if (!safe(text.data() + at)) {
            return false;
        }
    }
    return safe(text.data() + size - sizeof(uint64_t));
}

bool SmbBareValueIsSafe(std::string_view value)
{
    // Samba's white space: what it skips between the backslash and the end
    // of the line.
    const size_t last = value.find_last_not_of(" \t\n\v\f\r");
    return last == std::string_view::npos || value[last] != '\\';
}

bool SmbLineTextIsSafe(std::string_view text)
{
    return text.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

bool SmbHashIsSafe(const VLIBC_SZ_HASH *pHash, bool (*isSafe)(std::string_view text))
{
    if (!pHash) {
        return false;
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    if (!keys || VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
        return false;
    }
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        const char *value = VLIBCSzHashGetValue(pHash, key);
        if (!isSafe(key) || (value && !isSafe(value))) {
            return false;
        }
    }
    return true;
}

namespace {

// The file read into the model, changed by `change` (1 changed, 0 nothing
// to change, -1) and rewritten when it changed.
template <typename Change>
int SmbSectionChange(const char *szFile, const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash,
                     vlibc::Where where, Change change)
{
    // The core writers refuse a CR anywhere, as they must for a caller's
    // text they know nothing of; an old line of a Samba file may hold one
    // inside its value, which Samba reads as part of that line.
    if (!szFile || !szSection || !SmbTextIsSafe(szSection) || (szNewSection && !SmbTextIsSafe(szNewSection)) ||
        !SmbHashIsSafe(pHash, SmbLineTextIsSafe)) {
        vlibc::RecordError(VLIBC_ERR_BAD_ARGUMENT, where);
        return -1;
    }
    vlibc::UniqueFile in;
    vlibc::Rewrite rw;
    if (rw.OpenExisting(szFile, in, where) != 0) {
        return -1;
    }
    vlibc::SectionFile file;
    if (file.Read(in.get()) != 0) {
        vlibc::RecordError(VLIBC_ERR_READ, where);
        return -1;
    }
    const int ret = change(file);
    if (ret <= 0) {
        return ret;
    }
    file.Write(rw.Out());
    return rw.Commit(where) == 0 ? 1 : -1;
}

} // namespace

int SmbSectionSet(const char *szFile, const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash,
                  const char *szFormat, vlibc::Where where)
{
    return SmbSectionChange(szFile, szSection, szNewSection, pHash, where, [&](vlibc::SectionFile &file) {
        return file.Set(szSection, szNewSection, pHash, szFormat);
    });
}

int SmbSectionAdd(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat,
                  vlibc::Where where)
{
    return SmbSectionChange(szFile, szSection, nullptr, pHash, where,
                            [&](vlibc::SectionFile &file) { return file.Add(szSection, pHash, szFormat); });
}

ShareTexts ShareTextsOf(const VEXA_SHARE &share)
{
    const auto text = [](const char *sz) { return sz ? std::string_view(sz) : std::string_view(); };
    return {.name = text(share.szName),
            .comment = text(share.szComment),
            .path = text(share.szPath),
            .invalid = text(share.szInvalidUsers),
            .write = text(share.szWriteList),
            .read = text(share.szReadList)};
}

bool ShareTextsAreSafe(const ShareTexts &texts)
{
    if (!SmbTextIsSafe(texts.name) || !SmbTextIsSafe(texts.comment) || !SmbTextIsSafe(texts.path) ||
        !SmbTextIsSafe(texts.invalid) || !SmbTextIsSafe(texts.write) || !SmbTextIsSafe(texts.read)) {
        return false;
    }
    if (!SmbBareValueIsSafe(texts.path)) {
        VLIBC_LOG("Share [%.*s] refused: its path [%.*s] ends in a backslash, which would make Samba join the "
                  "next line of smb.conf to it",
                  static_cast<int>(texts.name.size()), texts.name.data(), static_cast<int>(texts.path.size()),
                  texts.path.data());
        return false;
    }
    return true;
}

bool ShareTextsAreSafe(const VEXA_SHARE &share)
{
    return ShareTextsAreSafe(ShareTextsOf(share));
}

char *SmbListJoin(const VLIBC_SZ_LIST *pList)
{
    int cbJoined = 1024;
    vlibc::UniqueMalloc<char> joined(static_cast<char *>(calloc(1, static_cast<size_t>(cbJoined))));
    if (!joined) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const int rc = VLIBCSzListJoin(pList, ",", joined.ptr(), &cbJoined);
    if (rc < 0) {
        return nullptr;
    }
    if (rc == 0) {
        joined.get()[0] = '\0';
    }
    return joined.release();
}

int SmbSectionRead(const char *szFile, const char *szSection, int cbArea, vlibc::OwnedHash &hash)
{
    hash.reset(VLIBCSzHashAlloc(cbArea));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return VLIBCFileGetSection(szFile, szSection, hash.ptr());
}

} // namespace shares::internal
