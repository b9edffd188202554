// Replaces one array of a service file by the names of a list.
#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

// The list's names as a new JSON array; NULL when it cannot be made.
json_object *NameArray(const VLIBC_SZ_LIST *pList)
{
    JsonObject array(json_object_new_array());
    if (!array) {
        return nullptr;
    }
    for (int i = 0; i < pList->count; ++i) {
        json_object *name = json_object_new_string(VLIBCSzListGet(pList, i));
        if (!name || json_object_array_add(array.get(), name) != 0) {
            json_object_put(name);
            return nullptr;
        }
    }
    return array.release();
}

// The object that is to hold the row's array, made (or put in place of a
// value that is no object) when needed; NULL when it cannot be made.
json_object *HolderMake(json_object *root, const VEXA_SERVICECFG_CONFIG_INFO &row)
{
    if (json_object *holder = ServicecfgHolderGet(root, row)) {
        return holder;
    }
    json_object *holder = json_object_new_object();
    if (!holder || json_object_object_add(root, row.szHolder, holder) != 0) {
        json_object_put(holder);
        return nullptr;
    }
    return holder;
}

} // namespace

int VLIBServicecfgConfigInfoSet(const char *szService, int type, const VLIBC_SZ_LIST *pList)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    const VEXA_SERVICECFG_CONFIG_INFO *row = ServicecfgConfigInfoRow(type);
    VLIBC_CHECK_ARG(((void *)0) != row, -1);
    JsonObject root;
    if (const int code = ServicecfgServiceLoad(szService, &root)) {
        VLIBC_ERR(code);
        return -1;
    }
    if (!pList || pList->count == 0) {
        if (json_object *holder = ServicecfgHolderGet(root.get(), *row)) {
            json_object_object_del(holder, row->szKey);
        }
    } else {
        json_object *holder = HolderMake(root.get(), *row);
        json_object *array = holder ? NameArray(pList) : nullptr;
        if (!array || json_object_object_add(holder, row->szKey, array) != 0) {
            json_object_put(array);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return VLIBServicecfgRootObjectSet(szService, root.get());
}
