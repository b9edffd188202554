// A share record from one parsed smb.conf section.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "smb_int.h"
#include "vexa/smb.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace shares::internal;

namespace {

// Turns the string pairs of a section into a share record. The three user lists are read first,
// then the encryption keys and the yes/no bit tables are folded into the status and FTP flags.
// Everything is gathered in a temporary descriptor that borrows its texts from the name, the hash
// and the local lists, and VEXAShareAlloc builds the result from it.
const char *Get(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    return VLIBCSzHashGetValue(pHash, szKey);
}

bool Is(const VLIBC_SZ_HASH *pHash, const char *szKey, const char *szExpect)
{
    const char *value = Get(pHash, szKey);
    return value && std::strcmp(value, szExpect) == 0;
}

// The list as stored in memory: without the "nobody" that the file wraps
// every list in.
std::string Unwrap(std::string_view list)
{
    // This case needs its own test: removing the leading "nobody," would leave "nobody", which has
    // no comma for the suffix test to match. By contrast "nobody,alice,bob,nobody" becomes
    // "alice,bob".
    if (list == "nobody,nobody") {
        return {};
    }
    if (list.starts_with("nobody,")) {
        list.remove_prefix(7);
    }
    if (list.ends_with(",nobody")) {
        list.remove_suffix(7);
    }
    return std::string(list);
}

// Keeps a missing key apart from a list that is there but empty: the first becomes a null pointer
// in the record, the second an empty string.
struct List {
    bool present = false;
    std::string text;
};

List ReadList(const char *szValue, int index, int validate)
{
    if (!szValue) {
        return {};
    }
    if (validate) {
        vlibc::UniqueMalloc<char> valid(VLIBShareGetValidUGList(szValue));
        if (valid) {
            return {true, valid.get()};
        }
        // A failed validation is only logged; the list is then taken unvalidated from the file,
        // and index merely tells which list it was.
        VLIBC_LOG("VLIBShareGetValidUGList error. sz[%d]=[%s]", index, szValue);
    }
    return {true, Unwrap(szValue)};
}

// "encryption" of an encrypted share: its lock state and whether it shows.
void ReadEncryption(const VLIBC_SZ_HASH *pHash, int &status, int &browseable, int &keyLength)
{
    const char *value = Get(pHash, "encryption");
    if (!value) {
        return;
    }
    struct Mode {
        const char *text;
        int status;
        int browseable;
    };
    static constexpr Mode kModes[] = {
        {"yes", VEXA_SHARE_STATUS_ENCRYPTED, 1},
        {"hide", VEXA_SHARE_STATUS_ENCRYPTED, 0},
        {"show", VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED, 1},
        {"no", VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED, 0},
    };
    // A value outside the table changes neither status nor browseable, though the two keys below
    // are still read.
    for (const Mode &m : kModes) {
        if (std::strcmp(value, m.text) == 0) {
            status |= m.status;
            browseable = m.browseable;
        }
    }
    if (Is(pHash, "autodecrypt", "yes")) {
        status |= VEXA_SHARE_STATUS_AUTODECRYPT;
    }
    keyLength = Is(pHash, "lenEncKey", "16") ? 16 : 32;
}

} // namespace

VEXA_SHARE *VLIBShareAllocFromConf(const char *szName, const VLIBC_SZ_HASH *pHash, int validate)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != pHash, nullptr);
    VLIBC_CHECK_ARG(0 < VLIBCSzHashPairNum(pHash), nullptr);

    int status = VEXAShareDefaultStatusGet(szName);
    const char *invalid = Get(pHash, "invalid users");
    // A disabled share keeps its real list under "forbidden", while its "invalid users" line shuts
    // out everyone in @users. So the key's mere presence marks the share disabled, and its value
    // replaces the other list.
    if (const char *forbidden = Get(pHash, "forbidden")) {
        invalid = forbidden;
        status |= VEXA_SHARE_STATUS_DISABLED;
    }
    const List lists[] = {ReadList(invalid, 0, validate), ReadList(Get(pHash, "write list"), 1, validate),
                          ReadList(Get(pHash, "read list"), 2, validate)};

    int browseable = Is(pHash, "browseable", "no") ? 0 : 1;
    int keyLength = 32;
    // System shares ignore the encryption keys, in line with VEXAShareValidate, which refuses to
    // have them encrypted.
    if (!VEXAShareIsSystemShare(szName)) {
        ReadEncryption(pHash, status, browseable, keyLength);
    }
    for (const SmbBitKey &k : kSmbStatusKeys) {
        // The key is passed on as a C string, so the table's views must end in a NUL.
        status |= Is(pHash, k.key.data(), "yes") ? k.bit : 0;
    }
    int ftpFlags = 0;
    for (const SmbBitKey &k : kSmbFtpKeys) {
        ftpFlags |= Is(pHash, k.key.data(), "yes") ? k.bit : 0;
    }

    VEXA_SHARE desc = {};
    desc.szName = const_cast<char *>(szName);
    desc.szComment = const_cast<char *>(Get(pHash, "comment"));
    desc.szPath = const_cast<char *>(Get(pHash, "path"));
    // These pointers reach into the local lists, which die on return, so nothing may hold them
    // beyond the VEXAShareAlloc call.
    char *const listTexts[] = {lists[0].present ? const_cast<char *>(lists[0].text.c_str()) : nullptr,
                               lists[1].present ? const_cast<char *>(lists[1].text.c_str()) : nullptr,
                               lists[2].present ? const_cast<char *>(lists[2].text.c_str()) : nullptr};
    desc.szInvalidUsers = listTexts[0];
    desc.szWriteList = listTexts[1];
    desc.szReadList = listTexts[2];
    desc.version = 2;
    desc.browseable = browseable;
    desc.ftpFlags = ftpFlags;
    desc.status = status;
    desc.keyLength = keyLength;
    return VEXAShareAlloc(&desc);
}
