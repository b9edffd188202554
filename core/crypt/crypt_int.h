// What the two instances of the rotor machine share: the password scrambler
// and the record-database value scrambler.
#pragma once

#include <cstddef>
#include <string>

namespace core::internal {

// One set of tables of the one-rotor machine with 256 positions.
struct Rotor {
    unsigned char t1[256]; // rotor
    unsigned char t2[256]; // inverse rotor
    unsigned char t3[256]; // reflector: a pairing of byte values
    // The three in turn while the reflector has not turned (the first 256
    // bytes of a pass, all of a short record): t2[t3[t1[x]]].
    unsigned char t4[256];
};

// Which salt of the key material an instance uses.
enum RotorInstance {
    kPasswordRotor = 0,
    kRecordRotor = 1,
};

// The key material of the machines is a setting: the file below may carry
// an appliance's own key phrase ("key_phrase") and salts ("password_salt",
// "record_salt"), one key="value" line each; a missing file or key gives the
// compiled-in value. Text scrambled with one set can be read only with the
// same set.
inline constexpr const char *kScramblerConfPath = "/etc.defaults/vexa_scrambler.conf";

struct KeyMaterial {
    std::string phrase;
    std::string salt;
};

// The key phrase and the instance's salt, read from the setting at each call.
KeyMaterial ScramblerKeyMaterial(RotorInstance instance);

// Passes the bytes through the machine; the counters start at 0 for every
// call, so passing the result again gives the input back.
void RotorPass(const Rotor *pRotor, const unsigned char *pSrc, size_t cbLen, unsigned char *pDst);

} // namespace core::internal

// Builds the tables from the key phrase and the instance's salt. 0, or -1
// when crypt refuses the material.
int VEXABufCryptTableInit(core::internal::Rotor *pRotor, core::internal::RotorInstance instance);
