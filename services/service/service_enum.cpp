// The names of the services the engine manages: the valid files of the
// store without their ".cfg".
#include <cstring>
#include <string>

#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceEnum(VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    vlibc::OwnedList paths = ServiceListNew();
    if (!paths || VLIBServicecfgEnum(paths.ptr()) != 0) {
        return -1;
    }
    constexpr size_t kSuffixLen = 4; // ".cfg"
    for (int i = 0; i < paths.get()->count; ++i) {
        std::string name = VLIBCSzListGet(paths.get(), i);
        name = name.substr(name.rfind('/') + 1);
        name.resize(name.size() - kSuffixLen);
        if (VLIBCSzListPush(ppList, name.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}
