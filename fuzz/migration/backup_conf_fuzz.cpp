// An old backup task file as an older release may have left it (any
// sections, keys, quotes, colon escapes and numbers), converted into the
// new backup configuration. The first byte picks the kind of file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/migration.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    for (const char *dir : {"/usr/vexa", "/usr/vexa/etc"}) {
        mkdir(dir, 0755);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnterAppliance();
    static const char *const kFiles[] = {"/etc/vexalocalbkp.conf", "/etc/vexanetbkp.conf", "/etc/vexanetbkps3.conf"};
    fuzz::Input in(data, size);
    const char *file = kFiles[in.Byte() % 3];
    const std::string_view content = in.Rest();
    fuzz::WriteBytes(file, content.data(), content.size());
    UpdateBackupConfConvert();
    for (const char *path :
         {file, "/usr/vexa/etc/vexabackup.conf", "/usr/vexa/etc/backup.last",
          "/usr/vexa/etc/vexabackup.conf.converting", "/usr/vexa/etc/vexabackup/vexalocalbkp.conf",
          "/usr/vexa/etc/vexabackup/vexanetbkp.conf", "/usr/vexa/etc/vexabackup/vexanetbkps3.conf"}) {
        unlink(path);
    }
    fuzz::ForgetLog();
    return 0;
}
