// The names of a JSON array appended to a string list, each once.
#include "servicecfg_int.h"
#include "vlibc/log.h"

// Adds to whatever the list already holds and returns its whole length, not the number added: a
// list of x and a, given the array a, b, 5, ends as x, a, b and returns 3. A missing key or a
// value that is no array leaves the list unchanged and is no error.
int VLIBServicecfgArrayToList(struct json_object *pObj, const char *szKey, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != pObj, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    json_object *array = nullptr;
    if (!json_object_is_type(pObj, json_type_object) || !json_object_object_get_ex(pObj, szKey, &array) ||
        !json_object_is_type(array, json_type_array)) {
        return (*ppList)->count;
    }
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        json_object *item = json_object_array_get_idx(array, i);
        // Items of other types are passed over, not converted to text.
        if (!json_object_is_type(item, json_type_string)) {
            continue;
        }
        const char *name = json_object_get_string(item);
        if (VLIBCSzListFind(*ppList, name) < 0 && VLIBCSzListPush(ppList, name) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return (*ppList)->count;
}
