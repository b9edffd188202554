// smb.conf files as an older release or another program left them: every
// section read into a share record as the rebuild of the share database
// reads it, and the header lines parsed for their names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "smb/smb_int.h"
#include "vexa/share.h"
#include "vexa/smb.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size, "smb.conf");
    vlibc::OwnedList names(VLIBCSzListAlloc(512));
    if (!names || VLIBCFileEnumSection(path.c_str(), names.ptr()) <= 0) {
        return 0;
    }
    for (int i = 0; i < names.get()->count && i < 64; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        char parsed[256];
        const std::string header = "[" + name + "]";
        if (VEXAShareParseSectionName(header.c_str(), parsed, sizeof(parsed)) != 0) {
            std::abort();
        }
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
        if (VLIBCFileGetSection(path.c_str(), name.c_str(), hash.ptr()) <= 0) {
            continue;
        }
        VEXA_SHARE *share = VLIBShareAllocFromConf(name.c_str(), hash.get(), 0);
        if (!share) {
            continue;
        }
        // A record read from the file is complete, and only a record whose
        // texts may stand in smb.conf is one the store would take.
        for (const char *sz : {share->szName, share->szComment, share->szPath, share->szInvalidUsers,
                               share->szWriteList, share->szReadList}) {
            if (!sz) {
                std::abort();
            }
        }
        (void)shares::internal::ShareTextsAreSafe(*share);
        std::free(VEXAShareDBPack(share));
        VEXAShareFree(share);
    }
    return 0;
}
