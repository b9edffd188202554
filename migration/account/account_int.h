// What the account and stored-password steps share: the account files, the
// run of the system-account script, the rewrite of an account file field
// by field, and the marks that tell a secret already scrambled from one
// still in the clear.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace migration::internal {

inline constexpr const char *kAccountPasswd = "/etc/passwd";
inline constexpr const char *kAccountShadow = "/etc/shadow";
inline constexpr const char *kAccountGroup = "/etc/group";

// Makes sure the system account exists (name, user id = group id, home
// folder, shell) by writing the system-account script and running it with
// "/bin/sh"; the script goes with its folder at the end. The script's own
// exit status is not judged. 0; -1 when the script could not be written or
// started (logged).
int RunAccountScript(const char *szName, unsigned int id, const char *szHomeDir, const char *szShell);

// The stored password in the form of this release: the Base64 text of an
// older release is decoded and unscrambled, and the password stored again
// with VLIBCryptSzEncrypt. The stored value of this release comes out as
// it went in. 0 with the new value; -1 (logged).
int ReencryptStored(const char *szStored, std::string &encrypted);

// Rewrites the account file (owner and mode kept, replaced whole) with the
// edit applied to the colon-separated fields of each line; comment and
// empty lines are left alone. The edit returns true when it changed the
// fields. 1 rewritten, 0 nothing changed, -1 the file could not be read or
// rewritten (untouched). With szOnlyName, only the lines of that account
// (first field) reach the edit; the others are copied without being taken
// apart. With szMustHold, so are the lines that do not hold that text, for
// an edit that changes no other line.
int EditAccountFields(const char *szPath, const std::function<bool(std::vector<std::string> &fields)> &edit,
                      const char *szOnlyName = nullptr, const char *szMustHold = nullptr);

// The fingerprints of the secrets a step stored scrambled, kept in a file
// of root's beside the configuration file ("<file>.crypted"). A secret of an
// older release is in the clear, one the step wrote is scrambled, and the
// two cannot be told apart by their text: the step looks up the value it
// finds, and scrambles it only when it is not the one it stored. A value
// changed since (an older release put back) is scrambled again.
class CryptedMarks {
public:
    explicit CryptedMarks(const char *szConfFile);

    // True when the value at this place (section and key) is one the step
    // stored scrambled.
    bool Scrambled(std::string_view place, std::string_view value) const;
    // Records the value now at the place for the next Save.
    void Keep(std::string_view place, std::string_view value);
    // Replaces the marks file with the values kept. It is written before the
    // configuration file, so that a stop between the two leaves clear values
    // that do not match their mark (and are scrambled on the next run),
    // never scrambled values without one. true; false (errno set).
    bool Save() const;

private:
    static std::string Fingerprint(std::string_view place, std::string_view value);

    std::string path_;
    std::set<std::string> stored_;
    std::set<std::string> kept_;
};

} // namespace migration::internal
