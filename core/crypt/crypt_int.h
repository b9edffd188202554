// What the two instances of the rotor machine share: the password scrambler
// and the record-database value scrambler.
#pragma once

#include <cstddef>
#include <string>

// One set of tables of the one-rotor machine with 256 positions.
struct VEXA_ROTOR {
    unsigned char t1[256]; // rotor
    unsigned char t2[256]; // inverse rotor
    unsigned char t3[256]; // reflector: a pairing of byte values
};

// Which salt of the key material an instance uses.
enum VEXA_ROTOR_INSTANCE {
    VEXA_ROTOR_PASSWORD = 0,
    VEXA_ROTOR_RECORD = 1,
};

// The key material of the machines is a setting: the file below may carry
// an appliance's own key phrase ("key_phrase") and salts ("password_salt",
// "record_salt"), one key="value" line each; a missing file or key gives the
// compiled-in value. Text scrambled with one set can be read only with the
// same set.
inline constexpr const char *kScramblerConfPath = "/etc.defaults/vexa_scrambler.conf";

struct VEXA_KEY_MATERIAL {
    std::string phrase;
    std::string salt;
};

// The key phrase and the instance's salt, read from the setting at each call.
VEXA_KEY_MATERIAL VEXAScramblerKeyMaterial(VEXA_ROTOR_INSTANCE instance);

// Builds the tables from the key phrase and the instance's salt. 0, or -1
// when crypt refuses the material.
int VEXABufCryptTableInit(VEXA_ROTOR *pRotor, VEXA_ROTOR_INSTANCE instance);

// Passes the bytes through the machine; the counters start at 0 for every
// call, so passing the result again gives the input back.
void VEXARotorPass(const VEXA_ROTOR *pRotor, const unsigned char *pSrc, size_t cbLen,
                   unsigned char *pDst);
