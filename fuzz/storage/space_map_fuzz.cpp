// The space map "/tmp/space/space_mapping.xml" as any writer, a broken disk
// or a person may leave it: the whole document through the reader into
// space records with their groups, volumes and arrays; the records written
// again as a map, which the reader reads back whole, or which the writer
// refuses without writing anything (a value cut inside a character).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vexa/space.h"
#include "vlibc/owner.h"

namespace {

using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size, "space_mapping.xml");
    SpaceList list;
    const int count = VEXASpaceMapFileParse(path.c_str(), list.ptr());
    if (count < 0) {
        return 0;
    }
    for (const SPACE_INFO *p = list.get(); p; p = p->pNext) {
        // Every record's texts end inside their fields.
        if (!memchr(p->path, '\0', sizeof(p->path)) || !memchr(p->reference, '\0', sizeof(p->reference))) {
            std::abort();
        }
    }
    const std::string again = fuzz::ScratchDir() + "/space_mapping_again.xml";
    vlibc::UniqueFile out(std::fopen(again.c_str(), "w"));
    const SPACE_XML_CONTEXT context = {out.get(), SPACE_XML_MODE_MAP};
    if (!out) {
        std::abort();
    }
    const int written = VEXASpaceXmlWrite(&context, list.get());
    if (out.CloseChecked() != 0) {
        std::abort();
    }
    if (written != 0) {
        if (!fuzz::FileBytes(again).empty()) {
            std::abort();
        }
        return 0;
    }
    SpaceList read;
    if (VEXASpaceMapFileParse(again.c_str(), read.ptr()) != count) {
        std::abort();
    }
    return 0;
}
