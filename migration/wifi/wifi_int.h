// What the Wi-Fi conversion shares between its client and access-point
// halves: the new section being built, with its secrets scrambled as every
// stored password is, and the placeholders for values the old record lacks.
#pragma once

#include <string>

#include "step/step_int.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"

namespace migration::internal {

// Lengths of the placeholders that stand in for a missing key: a WEP key,
// a passphrase (and RADIUS shared secret), a client key.
inline constexpr size_t kWifiPlaceholderWep = 5;
inline constexpr size_t kWifiPlaceholderPassphrase = 9;
inline constexpr size_t kWifiPlaceholderClient = 3;

// A placeholder of that many lower-case letters, drawn from /dev/urandom
// afresh on every call, so that no two appliances share a key: false when
// the random source cannot be read.
bool WifiPlaceholder(size_t count, std::string &out);

// The pairs of one new section, in the order they are set. Every setter
// keeps the first failure: Ok() tells whether all of them succeeded.
class WifiSection {
public:
    WifiSection();
    void Set(const char *szKey, const std::string &value);
    // The value scrambled and Base64-coded as stored passwords are.
    void SetSecret(const char *szKey, const std::string &plain);
    // The old record's value, else the placeholder of that length.
    void SetSecretOr(const char *szKey, const char *szOld, size_t placeholder);
    bool Ok() const { return ok_; }
    const VLIBC_SZ_HASH *Pairs() const { return pairs_.get(); }

private:
    vlibc::OwnedHash pairs_;
    bool ok_;
};

// The old record's value of the key, or the default.
std::string WifiValue(const VLIBC_SZ_HASH *pOld, const char *szKey, const char *szDefault);
// "yes" when the old value (or the default) is exactly the expected text.
std::string WifiFlag(const VLIBC_SZ_HASH *pOld, const char *szKey, const char *szDefault, const char *szYes);

// The section of one remembered client network of the old
// "wireless.conf" under its name: false when a value could not be set.
bool WifiClientSection(const char *szName, const VLIBC_SZ_HASH *pOld, WifiSection &section);
// The "general" section of the access point from the old product record:
// the MAC text of "wlan0", and whether the adapter is a built-in PCI one.
bool WifiApSection(const VLIBC_SZ_HASH *pOld, const std::string &mac, bool pci, WifiSection &section);

} // namespace migration::internal
