// The stored form of a string list, as a list record of a record database
// holds it: read back into a list, then every list operation on it, and
// stored again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vlibc/bdb.h"
#include "vlibc/list.h"

namespace {

void Operate(VLIBC_SZ_LIST *&list)
{
    for (int i = 0; i < list->count; ++i) {
        VLIBCSzListGet(list, i);
    }
    const char *first = list->count > 0 ? VLIBCSzListGet(list, 0) : "x";
    if (list->sortMode == VLIBC_SZ_LIST_SORT_CASE) {
        VLIBCSzListCaseFind(list, first);
    } else {
        VLIBCSzListFind(list, first);
    }
    char *joined = nullptr;
    int cbJoined = 0;
    VLIBCSzListJoin(list, ",", &joined, &cbJoined);
    std::free(joined);

    VLIBC_SZ_LIST *other = VLIBCSzListAlloc(512);
    if (other && VLIBCSzListPush(&other, "admin") >= 0) {
        VLIBCSzListFree(VLIBCSzListOr(&list, other, VLIBC_SZ_LIST_NEW));
        VLIBCSzListFree(VLIBCSzListAnd(list, other, VLIBC_SZ_LIST_NEW));
    }
    VLIBCSzListFree(other);

    VLIBCSzListPush(&list, "pushed");
    VLIBCSzListInsert(&list, list->count + 3, "past the end");
    VLIBCSzListSet(&list, 0, "a longer text than most items hold");
    VLIBCSzListRemoveFirst(list);
    VLIBCSzListCompact(list);
    VLIBCSzListSort(list, VLIBC_SZ_LIST_UNSORTED);
    VLIBCSzListSort(list, VLIBC_SZ_LIST_SORT_BYTE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VLIBC_SZ_LIST *list = VLIBCSzListDBUnpack(data, size);
    if (!list) {
        return 0;
    }
    // A block read back is stored again as it was.
    void *packed = VLIBCSzListDBPack(list, list->blockSize);
    if (!packed || std::memcmp(packed, data, size) != 0) {
        std::abort();
    }
    VLIBCBdbDataFree(packed);
    Operate(list);
    VLIBCSzListFree(list);
    return 0;
}
