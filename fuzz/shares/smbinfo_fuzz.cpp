// smbinfo.conf as the administrator's tools or an older release left it:
// the advanced options read into their record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"
#include "wins/wins_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size, "smbinfo.conf");
    VEXA_WIN_ADVCONF conf;
    if (shares::internal::WinsAdvConfRead(path.c_str(), &conf) != 0) {
        std::abort();
    }
    // Texts are terminated inside their fields; the group count is in its
    // range whenever the section was there.
    if (strnlen(conf.szVetoFiles, sizeof(conf.szVetoFiles)) == sizeof(conf.szVetoFiles) ||
        strnlen(conf.szRegisterNic, sizeof(conf.szRegisterNic)) == sizeof(conf.szRegisterNic) ||
        conf.winbindExpandGroups < 0 || conf.winbindExpandGroups > 99) {
        std::abort();
    }
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (hash && VLIBCFileGetSection(path.c_str(), "global", hash.ptr()) > 0) {
        VLIBWinsTrimMarkElements(hash.get());
        (void)shares::internal::SmbHashIsSafe(hash.get());
    }
    return 0;
}
