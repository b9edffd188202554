// The pieces the plug-in functions share.
#include "plugin_int.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

namespace services::internal {

PluginErrorKeep::PluginErrorKeep(vlibc::Where where) : code_(VLIBCErrorCodeGet()), where_(where) {}

PluginErrorKeep::~PluginErrorKeep()
{
    // Only the codes are compared: work that fails with the code the caller already had records
    // nothing here.
    if (VLIBCErrorCodeGet() != code_) {
        vlibc::RecordError(code_, where_);
    }
}

namespace {

// Owned by root and writable by no one else.
bool RootsAlone(const struct stat &st)
{
    return st.st_uid == 0 && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace

int PluginScriptCheck(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so type, owner and mode are those of the target.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        VLIBC_ERR(VEXA_ERR_PLUGIN_NOT_SCRIPT);
        return -1;
    }
    const size_t slash = path.rfind('/');
    // The folder is cut from the path text: "/usr/libexec/a" gives "/usr/libexec", "/a" gives "/",
    // and "a" gives ".".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat dirSt;
    if (!RootsAlone(st) || stat(dir.c_str(), &dirSt) != 0 || !RootsAlone(dirSt)) {
        VLIBC_LOG("plugin script %s is not root's alone; not run", path.c_str());
        VLIBC_ERR(VEXA_ERR_PLUGIN_UNSAFE);
        return -1;
    }
    return 0;
}

bool PluginVersionParse(std::string_view firstLine, int *pMajor, int *pMinor)
{
    // The line as the version query keeps it: at most 1023 bytes.
    char line[1024];
    const size_t n = std::min(firstLine.size(), sizeof(line) - 1);
    memcpy(line, firstLine.data(), n);
    line[n] = '\0';
    if (VLIBCStrTrimSpace(line, nullptr, 0) < 0) {
        return false;
    }
    // Both numbers must be read: "1.0" gives 1 and 0, while "1" returns false although *pMajor is
    // already set. Text after the second number is ignored, so "1.0.3" also reads as 1.0.
    return sscanf(line, "%d.%d", pMajor, pMinor) == 2;
}

} // namespace services::internal
