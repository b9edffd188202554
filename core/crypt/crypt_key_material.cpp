// The key phrase and salts of the rotor machines, read from their setting.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypt_int.h"
#include "vlibc/owner.h"

namespace {

// Built-in values, used where the setting does not name its own. Traditional
// DES takes the first 8 characters of the phrase and 2 salt characters from
// [./0-9A-Za-z]; the record salt has a third letter that crypt ignores.
constexpr const char *kDefaultKeyPhrase = "kRm#Vx4q";
constexpr const char *kDefaultPasswordSalt = "Kv";
constexpr const char *kDefaultRecordSalt = "rM3";

// The value of `name` in the setting file, or `fallback`. Values may be
// quoted; lines beginning with '#' are comments.
std::string SettingValue(const char *name, const char *fallback)
{
    const vlibc::UniqueFile fp(std::fopen(core::internal::kScramblerConfPath, "re"));
    if (!fp) {
        return fallback;
    }
    std::string value = fallback;
    vlibc::UniqueMalloc<char> line;
    size_t cap = 0;
    ssize_t n;
    const size_t nameLen = std::strlen(name);
    while ((n = getline(line.ptr(), &cap, fp.get())) >= 0) {
        std::string text(line.get(), static_cast<size_t>(n));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.compare(0, nameLen, name) != 0 || text.size() <= nameLen || text[nameLen] != '=') {
            continue;
        }
        std::string v = text.substr(nameLen + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            v = v.substr(1, v.size() - 2);
        }
        value = v;
        break;
    }
    return value;
}

} // namespace

namespace core::internal {

KeyMaterial ScramblerKeyMaterial(RotorInstance instance)
{
    KeyMaterial material;
    material.phrase = SettingValue("key_phrase", kDefaultKeyPhrase);
    material.salt = instance == kRecordRotor ? SettingValue("record_salt", kDefaultRecordSalt)
                                             : SettingValue("password_salt", kDefaultPasswordSalt);
    return material;
}

} // namespace core::internal
