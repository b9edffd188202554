// A port-multiplier chip's "vexa_pm_info" as the driver (or a damaged or
// foreign driver) writes it: the keys the expansion-unit code reads, the
// chip family, the EMID, the device list, and the unit order that names
// units by their first disk; and a SCSI host folder's name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ebox/ebox_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/ebox.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storage::internal;
    const std::string path = fuzz::InputFile(data, size, "vexa_pm_info");

    char value[kEBoxKeyBytes];
    for (const char *key : {"deviceid", "EMID", "Unique", "sata_host", "port_no", "error_handle", "vendorid"}) {
        if (VEXAEBoxInfoKeyGet(key, path.c_str(), value, sizeof(value)) == 1) {
            if (value[0] == '\0' || std::strlen(value) >= sizeof(value)) {
                __builtin_trap();
            }
            EBoxFamilyOf(value);
            unsigned long emid = 0;
            if (EBoxParseEmid(value, emid) && emid > 999999999ul) {
                __builtin_trap();
            }
        }
    }

    char list[kEBoxListBytes];
    if (VEXAEBoxInfoKeyGet("vexa_device_list", path.c_str(), list, sizeof(list)) == 1) {
        vlibc::OwnedList devices(VLIBCSzListAlloc(kEBoxNewListBytes));
        if (!devices) {
            return 0;
        }
        const int pushed = EBoxDeviceListSplit(list, devices.ptr());
        if (pushed < 0 ? devices.get()->count != 0 : devices.get()->count != pushed) {
            __builtin_trap();
        }
        // The same text as a unit order, naming the unit of each disk.
        for (int i = 0; i < devices.get()->count; ++i) {
            const int unit = EBoxUnitNumberFromSeq(devices.get(), VLIBCSzListGet(devices.get(), i));
            if (unit < 0 || unit > devices.get()->count) {
                __builtin_trap();
            }
        }
    }

    const std::string name(reinterpret_cast<const char *>(data), size);
    int number = -1;
    if (EBoxHostNumberParse(name.c_str(), number) && number < 0) {
        __builtin_trap();
    }
    return 0;
}
