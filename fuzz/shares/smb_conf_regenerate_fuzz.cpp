// smb.conf as an older release, another program or a person left it,
// regenerated from an empty share database: the old file's reserved
// sections are found by scanning it for their headers and copied. A failed
// regeneration leaves the old file byte for byte; a regeneration that
// succeeds writes only sections the old file has, each once.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/share.h"
#include "vexa/smb.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

constexpr char kSmbConf[] = "/usr/vexa/etc/smb.conf";

std::multiset<std::string> Sections(const char *path)
{
    std::multiset<std::string> names;
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    if (list && VLIBCFileEnumSection(path, list.ptr()) > 0) {
        for (int i = 0; i < list.get()->count; ++i) {
            names.insert(VLIBCSzListGet(list.get(), i));
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    for (const char *dir : {"/usr", "/usr/vexa", "/usr/vexa/etc"}) {
        mkdir(dir, 0755);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(kSmbConf, data, size);
    const std::string before(reinterpret_cast<const char *>(data), size);
    const std::multiset<std::string> old = Sections(kSmbConf);

    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    if (!db) {
        std::abort();
    }
    const int rc = VEXAShareDBDump(db);
    VEXAShareDBClose(db);
    if (rc != 0) {
        if (fuzz::FileBytes(kSmbConf) != before) {
            std::abort();
        }
    } else {
        std::set<std::string> seen;
        for (const std::string &name : Sections(kSmbConf)) {
            if (!seen.insert(name).second || !old.contains(name)) {
                std::abort();
            }
        }
    }
    fuzz::ForgetLog();
    return 0;
}
