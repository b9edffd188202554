// The space map "/tmp/space/space_mapping.xml" as any writer, a broken disk
// or a person may leave it: the whole document through the reader into
// space records with their groups, volumes and arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_scratch.h"
#include "vexa/space.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size, "space_mapping.xml");
    SPACE_INFO *pList = nullptr;
    if (VEXASpaceMapFileParse(path.c_str(), &pList) >= 0) {
        for (const SPACE_INFO *p = pList; p; p = p->pNext) {
            // Every record's texts end inside their fields.
            if (!memchr(p->path, '\0', sizeof(p->path)) || !memchr(p->reference, '\0', sizeof(p->reference))) {
                std::abort();
            }
        }
    }
    VEXASpaceInfoListFree(pList);
    return 0;
}
