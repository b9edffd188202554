// The space meta file "/tmp/space/space_meta.status" as it may be found:
// its sections into meta records, the lookups in them, and the records
// written back and read again.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/space.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    mkdir("/tmp/space", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(kSpaceMetaPath, data, size);
    SPACE_META *pList = nullptr;
    const int count = VEXASpaceMetaEnum(nullptr, &pList);
    if (count > 0) {
        SPACE_META *pFound = nullptr;
        const SPACE_META_FILTER filter{.szSection = pList->section, .szReuseSpaceId = nullptr, .szDesc = pList->desc};
        if (VEXASpaceMetaSearch(&filter, pList, &pFound) != 1) {
            std::abort();
        }
        SPACE_META *pSection = nullptr;
        VEXASpaceMetaGet(pList->section, &pSection);
        VEXASpaceMetaFree(pSection);
        // What was read can be written and reads back as many records.
        if (VEXASpaceMetaDump2file(pList) == 0) {
            SPACE_META *pAgain = nullptr;
            if (VEXASpaceMetaEnum(nullptr, &pAgain) != count) {
                std::abort();
            }
            VEXASpaceMetaFree(pAgain);
        }
    }
    VEXASpaceMetaFree(pList);
    fuzz::ForgetLog();
    return 0;
}
