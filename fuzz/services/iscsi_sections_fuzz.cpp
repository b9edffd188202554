// iSCSI target files and LUN backup task files as the iSCSI and backup
// services left them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "iscsi/iscsi_int.h"
#include "vexa/iscsi.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

// Lists the section names of one scratch file, then reads each section back by name into a hash
// from which a backup task record is filled.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    const std::string path = fuzz::InputFile(data, size);
    VLIBC_SZ_LIST *raw = nullptr;
    if (VLIBIscsiConfSectionEnum(path.c_str(), &raw) < 0) {
        return 0;
    }
    const vlibc::OwnedList names(raw);
    // The list may still be null after a successful enumeration, so it is tested before its count.
    for (int i = 0; names && i < names->count; ++i) {
        vlibc::OwnedHash section(VLIBCSzHashAlloc(512));
        // Sections that give zero or an error are skipped.
        if (section && VLIBCFileGetSection(path.c_str(), VLIBCSzListGet(names.get(), i), section.ptr()) > 0) {
            VEXA_LUNBKP_TASK task{};
            IscsiLunbkpTaskFill(section.get(), &task);
        }
    }
    return 0;
}
