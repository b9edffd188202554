// The mount table ("/proc/mounts") as the kernel may list it: the
// file-system records, the mount-point listing, the mount-table lookups and
// the device of a volume path.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "vexa/fs.h"
#include "vlibc/list.h"

// Feeds arbitrary bytes as the mount table to the calls that read it, looking for crashes rather
// than checking their answers. Setup makes the volume folders once; each run then replaces the
// table before any lookup, so that every call below works on the same input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    mkdir("/volume1", 0755);
    mkdir("/volume1/share", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vexasim::Appliance &app = fuzz::EnterAppliance();
    app.SetProcFile("/proc/mounts", std::string(reinterpret_cast<const char *>(data), size));

    FS_INFO *info = nullptr;
    if (FSInfoGet("/volume1", &info) == 1) {
        FSInfoFree(info);
    }
    VLIBC_SZ_LIST *paths = VLIBCSzListAlloc(512);
    // "/volume1" goes in twice, so one lookup has to serve a repeated path.
    if (paths && VLIBCSzListPush(&paths, "/") >= 0 && VLIBCSzListPush(&paths, "/volume1") >= 0 &&
        VLIBCSzListPush(&paths, "/tmp") >= 0 && VLIBCSzListPush(&paths, "/volume1") >= 0) {
        FS_INFO **all = nullptr;
        const int found = FSInfoGetAll(paths, &all);
        if (found >= 0 && all) {
            // The bound is the number of paths, not `found`: there is a slot for each path, and
            // the repeated one is freed through both of its slots.
            for (int i = 0; i < paths->count; ++i) {
                FSInfoFree(all[i]);
            }
            free(all);
        }
    }
    VLIBCSzListFree(paths);

    for (int access : {0, static_cast<int>(FS_ACCESS_RW), static_cast<int>(FS_ACCESS_RO)}) {
        VLIBC_SZ_LIST *list = VLIBCSzListAlloc(512);
        const FS_PATH_FILTER filter = {"/volume", access};
        if (list) {
            VEXAFSPathEnum(&filter, &list);
            VEXAFSPathEnum(nullptr, &list);
            VLIBCSzListFree(list);
        }
    }
    for (const char *path : {"/", "/volume1///", "/tmp", "/volume1/share"}) {
        VEXAFSIsInMountTable(path);
        VEXAFSDirIsMntPoint(path);
        char dev[64];
        VEXAFSVolPathToDevPath(path, dev, sizeof(dev));
        // Four bytes cannot hold even "/dev" with its NUL, so this takes the short-buffer case.
        VEXAFSVolPathToDevPath(path, dev, 4);
        VEXAGetFSType(0, path, 0);
    }
    fuzz::ForgetLog();
    return 0;
}
