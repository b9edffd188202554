// The FTP chroot list as administrators and older releases wrote it: its
// local users listed and some of them removed again.
#include <cstddef>
#include <cstdint>

#include "ftputil/ftputil_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/ftputil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    VLIBC_SZ_LIST *users = VLIBCSzListAlloc(0);
    if (!users) {
        return 0;
    }
    // Local users only: the domain and LDAP kinds read the system settings.
    services::internal::FtpChrootUserEnum(path.c_str(), &users, VEXA_FTP_USER_LOCAL, "a", nullptr);
    VLIBCSzListPush(&users, "Alice");
    services::internal::FtpDeleteChrootUser(path.c_str(), users);
    VLIBCSzListFree(users);
    return 0;
}
