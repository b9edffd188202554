// The FTP chroot list as administrators and older releases wrote it: its
// local users listed and some of them removed again, read from the input in
// memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ftputil/ftputil_int.h"
#include "vexa/ftputil.h"
#include "vlibc/owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    // A stream over no bytes cannot be made: an empty input is a list file
    // that is not there.
    vlibc::UniqueFile in(size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : nullptr);
    vlibc::OwnedList users(VLIBCSzListAlloc(0));
    if (!users || (size && !in)) {
        return 0;
    }
    // Local users only: the domain and LDAP kinds read the system settings.
    FtpChrootUserEnumStream(in.get(), users.ptr(), VEXA_FTP_USER_LOCAL, "a", nullptr);
    if (!in) {
        return 0;
    }
    VLIBCSzListPush(users.ptr(), "Alice");
    rewind(in.get());
    char *kept = nullptr;
    size_t cbKept = 0;
    vlibc::UniqueFile out(open_memstream(&kept, &cbKept));
    if (out) {
        FtpChrootUsersDrop(in.get(), out.get(), users.get());
    }
    out.reset();
    free(kept);
    return 0;
}
