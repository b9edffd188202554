// nsswitch.conf as the system or an administrator left it: the account
// lines edited as the LDAP switch and the domain join edit them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "ldap/ldap_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size, "nsswitch.conf");
    const std::string factory = fuzz::ScratchDir() + "/no-factory-copy";
    struct Step {
        const char *database;
        const char *service;
        int add;
    };
    static constexpr Step kSteps[] = {
        {"passwd", "winbind", 0}, {"shadow", "winbind", 0}, {"group", "winbind", 0},  {"passwd", "ldap", 1},
        {"shadow", "ldap", 1},    {"group", "ldap", 1},     {"passwd", "winbind", 1}, {"group", "ldap", 0},
    };
    for (const Step &s : kSteps) {
        shares::internal::LdapNssSetIn(path.c_str(), factory.c_str(), s.database, s.service, s.add);
    }
    return 0;
}
