// A stored share value back into a record. The value comes from a file that
// other programs and older releases also write: nothing in it is trusted
// before it has been checked against the value's own length.
#include <climits>
#include <cstring>
#include <string_view>

#include "share_int.h"
#include "vlibc/str.h"

namespace {

// Decimal digits, with a leading "-" when bSigned, and nothing else.
bool ParseNumber(std::string_view text, bool bSigned, long long *pValue)
{
    bool negative = false;
    if (bSigned && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10) {
        return false;
    }
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *pValue = negative ? -v : v;
    return bSigned ? (*pValue >= INT_MIN && *pValue <= INT_MAX) : *pValue <= UINT_MAX;
}

} // namespace

int VEXAShareDBUnPack(const void *pValue, size_t cbValue, VEXA_SHARE **ppShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pValue, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);

    using shares::internal::kShareValueFields;
    const char *const value = static_cast<const char *>(pValue);
    std::string_view fields[kShareValueFields];
    size_t at = 0;
    for (std::string_view &field : fields) {
        const void *nul = at < cbValue ? std::memchr(value + at, '\0', cbValue - at) : nullptr;
        if (!nul) {
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return -1;
        }
        const size_t len = static_cast<size_t>(static_cast<const char *>(nul) - (value + at));
        field = std::string_view(value + at, len);
        at += len + 1;
    }
    // The seven texts end where the numbers begin.
    const size_t cbTexts = static_cast<size_t>(fields[7].data() - value);

    long long numbers[6];
    const int numberField[6] = {7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 6; ++i) {
        const bool bSigned = numberField[i] != 11;
        if (!ParseNumber(fields[numberField[i]], bSigned, &numbers[i])) {
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return -1;
        }
    }
    // Nothing may follow the last text, and field 12 is the value's own
    // length: a value that disagrees with it is cut or padded.
    if (at != cbValue || static_cast<unsigned long long>(numbers[4]) != cbValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }

    // A record of ours holds at least cbPacked bytes beyond its header.
    size_t cbHave = *ppShare ? sizeof(VEXA_SHARE) + (*ppShare)->cbPacked : 0;
    const size_t cbNeed = sizeof(VEXA_SHARE) + cbValue;
    if (VLIBCCheckAndRealloc(reinterpret_cast<void **>(ppShare), &cbHave, cbNeed) != 0) {
        VLIBC_LOG("VLIBCCheckAndRealloc failed. vexaerr=0x%04X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    VEXA_SHARE *share = *ppShare;
    char *texts = reinterpret_cast<char *>(share + 1);
    std::memcpy(texts, value, cbTexts);
    std::memset(texts + cbTexts, 0, cbValue - cbTexts);
    auto in = [&](int i) { return texts + (fields[i].data() - value); };
    share->szName = in(0);
    share->szComment = in(2);
    share->szPath = in(3);
    share->szInvalidUsers = in(4);
    share->szWriteList = in(5);
    share->szReadList = in(6);
    share->version = static_cast<int>(numbers[0]);
    share->browseable = static_cast<int>(numbers[1]);
    share->ftpFlags = static_cast<int>(numbers[2]);
    share->status = static_cast<int>(numbers[3]);
    share->cbPacked = static_cast<unsigned int>(numbers[4]);
    share->keyLength = static_cast<int>(numbers[5]);
    return 0;
}
