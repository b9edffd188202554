// The passwords of the dynamic-DNS accounts are stored scrambled, no
// longer in the clear.
#include <string>
#include <utility>
#include <vector>

#include "account_int.h"
#include "step/step_int.h"
#include "vexa/ddns.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/scrambler.h"
#include "vlibc/section.h"

using namespace migration::internal;

// Goes over the DDNS sections twice: the first loop tells clear passwords from scrambled ones
// through the marks and gathers the new texts, the second writes them once the marks are saved.
// Every path returns 0, a failed save being only logged.
int UpdateDDNSConfPasswd(void)
{
    constexpr const char *kDdnsConf = "/etc/ddns.conf";
    constexpr int kPasswdBytes = 173;
    if (VLIBCFileIsRegFile(kDdnsConf) != 1) {
        return 0;
    }
    VEXA_DDNS_SECTION *raw = nullptr;
    if (VEXADDNSEnumSection(kDdnsConf, &raw) <= 0) {
        return 0;
    }
    const vlibc::Owned<VEXA_DDNS_SECTION, VEXADDNSSectionFree> sections(raw);
    CryptedMarks marks(kDdnsConf);
    std::vector<std::pair<std::string, std::string>> changes;
    for (const VEXA_DDNS_SECTION *section = sections.get(); section; section = section->next) {
        char passwd[kPasswdBytes] = "";
        if (VLIBCFileGetSectionValue(kDdnsConf, section->name, "passwd", passwd, sizeof(passwd)) != 0) {
            continue;
        }
        if (marks.Scrambled(section->name, passwd)) {
            // Save writes only the values kept in this run, so an untouched section has to be kept
            // again; without its mark the next run would scramble it twice.
            marks.Keep(section->name, passwd);
            continue;
        }
        char crypted[kPasswdBytes] = "";
        if (!VLIBCryptSzEncrypt(passwd, crypted, sizeof(crypted))) {
            continue;
        }
        // The mark is taken of the scrambled text, as that is what the next run will find here.
        marks.Keep(section->name, crypted);
        changes.emplace_back(section->name, crypted);
    }
    if (changes.empty()) {
        return 0;
    }
    // The configuration is still unchanged at this point, so giving up leaves clear values for a
    // later run.
    if (!marks.Save()) {
        MIGRATION_LOG("failed to keep the marks of the scrambled DDNS passwords [%m]");
        return 0;
    }
    for (const auto &[name, crypted] : changes) {
        VLIBCFileSetSectionValue(kDdnsConf, name.c_str(), "passwd", crypted.c_str(), "\t%s=%s\n");
    }
    return 0;
}
