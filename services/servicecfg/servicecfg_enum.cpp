// The valid service files of the store. A file that does not pass the
// validation is moved into the error folder under its own name, where a
// person can look at it, and its service is no longer seen by the engine.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "servicecfg_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

// The longest path of a listed file.
constexpr size_t kEnumPathMax = 254;
constexpr mode_t kErrorDirMode = 0755;

bool EndsWith(const std::string &name, const std::string &suffix)
{
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void MoveAside(const std::string &path, const std::string &name)
{
    const std::string target = std::string(kServicecfgErrorDir) + "/" + name;
    if (mkdir(kServicecfgErrorDir, kErrorDirMode) != 0 && errno != EEXIST) {
        VLIBC_LOG("Failed to move file [%s] to [%s] errno=%d/%m", path.c_str(), target.c_str(), errno);
        return;
    }
    if (rename(path.c_str(), target.c_str()) != 0) {
        VLIBC_LOG("Failed to move file [%s] to [%s] errno=%d/%m", path.c_str(), target.c_str(), errno);
    }
}

} // namespace

int VLIBServicecfgEnum(VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    vlibc::OwnedList names(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!names) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VLIBCFileEnumDir(kServicecfgDir, nullptr, names.ptr(), VLIBC_FILE_ENUM_REG) < 0) {
        return -1;
    }
    // The order of the listing decides the order of the engine's walks: by
    // name, never by where the file system happened to put an entry.
    VLIBCSzListSort(names.get(), VLIBC_SZ_LIST_SORT_BYTE);

    PrintBuf pb(printbuf_new());
    if (!pb) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    for (int i = 0; i < names.get()->count; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        if (!EndsWith(name, kServicecfgSuffix)) {
            continue;
        }
        const std::string path = std::string(kServicecfgDir) + "/" + name;
        if (path.size() > kEnumPathMax) {
            VLIBC_LOG("path of [%s] too long", name.c_str());
            continue;
        }
        JsonObject root;
        if (ServicecfgLoad(path.c_str(), pb.get(), &root) != 0) {
            MoveAside(path, name);
            continue;
        }
        if (VLIBCSzListPush(ppList, path.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}
