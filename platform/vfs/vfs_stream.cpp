// Where the named streams of a file are kept: extended attributes in a
// namespace Linux takes, and the resource fork that only hfsplus keeps
// (include/platform/vfs.h says how the names map).
#include <linux/limits.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/sim_kernel.h"
#include "platform/vfs.h"

namespace {

#ifndef VEXA_APPLIANCE_KERNEL
constexpr std::string_view kNamespaces[] = {"user.", "trusted.", "security.", "system."};
constexpr std::string_view kDefaultNamespace = "user.";

bool HasNamespace(std::string_view name)
{
    for (std::string_view ns : kNamespaces) {
        // A bare namespace ("user.") names no attribute and is no prefix.
        if (name.size() > ns.size() && name.substr(0, ns.size()) == ns) {
            return true;
        }
    }
    return false;
}
#endif

} // namespace

int PlatformStreamXattrName(const char *szStream, char *szName, size_t cbName)
{
    if (!szStream || !*szStream || !szName) {
        errno = EINVAL;
        return -1;
    }
    const std::string_view stream(szStream);
#ifdef VEXA_APPLIANCE_KERNEL
    const std::string_view prefix;
#else
    const std::string_view prefix = HasNamespace(stream) ? std::string_view() : kDefaultNamespace;
#endif
    if (prefix.size() + stream.size() + 1 > cbName) {
        errno = ERANGE;
        return -1;
    }
    if (!prefix.empty()) {
        std::memcpy(szName, prefix.data(), prefix.size());
    }
    std::memcpy(szName + prefix.size(), stream.data(), stream.size());
    szName[prefix.size() + stream.size()] = '\0';
    return 0;
}

int PlatformStreamXattrSet(const char *szPath, const char *szStream, const void *pValue, size_t cbValue, int flags)
{
    if (!szPath) {
        errno = EINVAL;
        return -1;
    }
    // The kernel's own limit of an attribute name, with its NUL.
    char name[XATTR_NAME_MAX + 1];
    if (PlatformStreamXattrName(szStream, name, sizeof(name)) != 0) {
        return -1;
    }
    return setxattr(szPath, name, pValue, cbValue, flags);
}

int PlatformResourceForkPath(const char *szPath, char *szFork, size_t cbFork)
{
    if (!szPath || !*szPath || !szFork || cbFork == 0) {
        errno = EINVAL;
        return -1;
    }
    std::string fork = std::string(szPath) + "/rsrc";
#ifndef VEXA_APPLIANCE_KERNEL
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf();
        sim && sim->resourceFork(szPath, cbFork, fork) != 0) {
        return -1;
    }
#endif
    if (fork.size() + 1 > cbFork) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(szFork, fork.c_str(), fork.size() + 1);
    return 0;
}
