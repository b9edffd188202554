/*
 * Collects the key-value pairs of one new Wi-Fi section and reads values from the old record.
 * Secrets go through SetSecretOr, which picks the old value or a random placeholder, then
 * SetSecret, which scrambles it, and finally Set, which stores it. A failure at any stage clears
 * one shared flag, after which the setters store nothing more.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "vlibc/scrambler.h"
#include "wifi_int.h"

namespace migration::internal {

bool WifiPlaceholder(size_t count, std::string &out)
{
    const vlibc::UniqueFd random(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (!random) {
        MIGRATION_LOG("open /dev/urandom failed (%m)");
        return false;
    }
    out.clear();
    // Bytes from 234 up are dropped so that every letter is as likely.
    constexpr unsigned kUsable = 26 * 9;
    unsigned char bytes[64];
    // Dropped bytes can leave a block short of letters, so blocks are read until the count is
    // reached.
    while (out.size() < count) {
        const ssize_t n = read(random.get(), bytes, sizeof(bytes));
        if (n <= 0) {
            MIGRATION_LOG("read /dev/urandom failed (%m)");
            return false;
        }
        for (ssize_t i = 0; i < n && out.size() < count; ++i) {
            // 234 is nine full alphabets: 233 still maps to "z", while 234 to 255 would favour "a"
            // to "v".
            if (bytes[i] < kUsable) {
                out.push_back(static_cast<char>('a' + bytes[i] % 26));
            }
        }
    }
    return true;
}

// A failed allocation starts the section as failed, so the setters never touch a null table.
WifiSection::WifiSection() : pairs_(VLIBCSzHashAlloc(1024)), ok_(static_cast<bool>(pairs_)) {}

void WifiSection::Set(const char *szKey, const std::string &value)
{
    if (ok_ && VLIBCSzHashSetValue(pairs_.ptr(), szKey, value.c_str()) < 0) {
        ok_ = false;
    }
}

void WifiSection::SetSecret(const char *szKey, const std::string &plain)
{
    char scrambled[1024];
    if (!ok_) {
        return;
    }
    if (!VLIBCryptSzEncrypt(plain.c_str(), scrambled, sizeof(scrambled))) {
        MIGRATION_LOG("VLIBCryptSzEncrypt failed");
        ok_ = false;
        return;
    }
    Set(szKey, scrambled);
}

void WifiSection::SetSecretOr(const char *szKey, const char *szOld, size_t placeholder)
{
    std::string value;
    // Only a null value draws a placeholder; an empty old one is kept.
    if (szOld) {
        value = szOld;
    } else if (!WifiPlaceholder(placeholder, value)) {
        ok_ = false;
        return;
    }
    SetSecret(szKey, value);
}

std::string WifiValue(const VLIBC_SZ_HASH *pOld, const char *szKey, const char *szDefault)
{
    const char *value = VLIBCSzHashGetValue(pOld, szKey);
    return value ? value : szDefault;
}

std::string WifiFlag(const VLIBC_SZ_HASH *pOld, const char *szKey, const char *szDefault, const char *szYes)
{
    return WifiValue(pOld, szKey, szDefault) == szYes ? "yes" : "no";
}

} // namespace migration::internal
