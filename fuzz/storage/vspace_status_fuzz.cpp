// The layer status file "/tmp/vspace_layer.status" as other programs of the
// appliance may leave it: the entries found by key and by device, the line
// scans by reference and by layer device, an entry text on its own, and,
// for some inputs, the writers into the file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/vspace.h"
#include "vlibc/owner.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    mkdir("/etc/space", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(kVspaceLayerStatusPath, data, size);
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        return 0;
    }
    for (const VSPACE_LAYER_KEY &key : {VSPACE_LAYER_KEY{.szUuid = "u1", .szDevice = nullptr},
                                        VSPACE_LAYER_KEY{.szUuid = nullptr, .szDevice = "/dev/md2"}}) {
        VSPACE_LAYER_ENTRY *pList = nullptr;
        if (VEXAVirtualSpaceLayerGet(kVspaceLayerStatusPath, &key, hash.ptr(), &pList) == 0) {
            char top[128] = "";
            VEXAVirtualSpaceTopPathGet(hash.get(), top, sizeof(top));
            // What was read writes back as one line of its own.
            char *text = VEXAVirtualSpaceLayerEntryTostr(hash.get());
            if (text && std::strpbrk(text, "\r\n")) {
                std::abort();
            }
            std::free(text);
        }
        VEXAVirtualSpaceLayerEntryFree(pList);
    }
    char buf[128] = "";
    const VSPACE_LAYER_FILTER byReference{.szReference = "/volume1", .szDevice = nullptr};
    VEXAVirtualSpaceLayerPathGet(&byReference, VSPACE_KIND_HA, buf, sizeof(buf));
    const VSPACE_LAYER_FILTER byDevice{.szReference = nullptr, .szDevice = "/dev/md2"};
    VEXAVirtualSpaceLayerPathGet(&byDevice, VSPACE_KIND_FCACHE, buf, sizeof(buf));
    VEXAVirtualSpaceLayerSpacepathGet("/dev/drbd0", buf, sizeof(buf));

    const std::string entry(reinterpret_cast<const char *>(data), size);
    VLIBCSzHashReset(hash.get());
    VSPACE_LAYER_ENTRY *pItems = nullptr;
    VEXAVirtualSpaceLayerEntryParse(entry.c_str(), hash.ptr(), &pItems);
    VEXAVirtualSpaceLayerEntryFree(pItems);

    // The writers end by copying the file to "/etc/space" with /bin/cp,
    // a program started for each write, which costs more than everything
    // above: they see one input in eight, chosen by the input's bytes so
    // that an input found again runs the same way.
    if (std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char *>(data), size)) % 8 != 0) {
        fuzz::ForgetLogNowAndThen();
        return 0;
    }
    SPACE_INFO space{};
    std::snprintf(space.path, sizeof(space.path), "/dev/md2");
    VEXAVirtualSpaceInfoCheck(&space);
    vlibc::OwnedHash layer(VLIBCSzHashAlloc(1024));
    if (layer && VLIBCSzHashSetValue(layer.ptr(), "SPACE", "/dev/md3") >= 0 &&
        VLIBCSzHashSetValue(layer.ptr(), "HA", "/dev/drbd3") >= 0 &&
        VLIBCSzHashSetValue(layer.ptr(), "REFERENCE", "/volume3") >= 0) {
        VEXAVirtualSpaceLayerSet("u3", layer.get());
    }
    fuzz::ForgetLogNowAndThen();
    return 0;
}
