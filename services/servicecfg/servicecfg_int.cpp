// The helpers of servicecfg_int.h: names, paths, the reading of JSON files
// and the object that holds an array.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "servicecfg_int.h"
#include "vlibc/error_state.h"

namespace services::internal {

bool ServiceNameIsSafe(const char *szName)
{
    return szName && *szName && *szName != '-' && !strchr(szName, '/') && !strstr(szName, "..");
}

int ServicecfgPath(const char *szService, std::string *pPath)
{
    if (!ServiceNameIsSafe(szService)) {
        return VLIBC_ERR_BAD_ARGUMENT;
    }
    std::string path = std::string(kServicecfgDir) + "/" + szService + kServicecfgSuffix;
    if (path.size() > kServicecfgPathMax) {
        return VEXA_ERR_SERVICECFG_NAME_LONG;
    }
    *pPath = std::move(path);
    return 0;
}

int JsonFileRead(const char *szPath, JsonObject *pOut)
{
    // Without O_NONBLOCK a FIFO planted in the folder would hold the open
    // for ever; a regular file reads the same either way.
    vlibc::UniqueFd fd(open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return errno == ENOENT || errno == ENOTDIR ? VEXA_ERR_SERVICECFG_NO_FILE : VEXA_ERR_SERVICECFG_UNREADABLE;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        return VEXA_ERR_SERVICECFG_UNREADABLE;
    }
    if (!S_ISREG(st.st_mode)) {
        return VEXA_ERR_SERVICECFG_NO_FILE;
    }
    // json-c reads to the end and refuses nesting beyond its default depth.
    json_object *obj = json_object_from_fd(fd.get());
    if (!obj) {
        // json-c gives NULL both for a failed parse and for a file that
        // holds the single value null; neither is a service file.
        return VEXA_ERR_SERVICECFG_CONTENT;
    }
    pOut->reset(obj);
    return 0;
}

int ServicecfgServiceLoad(const char *szService, JsonObject *pOut)
{
    std::string path;
    if (const int code = ServicecfgPath(szService, &path)) {
        return code;
    }
    PrintBuf pb(printbuf_new());
    if (!pb) {
        return VLIBC_ERR_BUFFER_TOO_SMALL;
    }
    return ServicecfgLoad(path.c_str(), pb.get(), pOut);
}

const VEXA_SERVICECFG_CONFIG_INFO *ServicecfgConfigInfoRow(int type)
{
    for (const VEXA_SERVICECFG_CONFIG_INFO *row = VLIBServicecfgConfigInfoTableGet(); row->szKey[0]; ++row) {
        if (row->type == type) {
            return row;
        }
    }
    return nullptr;
}

json_object *ServicecfgHolderGet(json_object *pRoot, const VEXA_SERVICECFG_CONFIG_INFO &row)
{
    json_object *holder = pRoot;
    if (row.szHolder && !json_object_object_get_ex(pRoot, row.szHolder, &holder)) {
        return nullptr;
    }
    return json_object_is_type(holder, json_type_object) ? holder : nullptr;
}

} // namespace services::internal
