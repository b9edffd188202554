// What the interface list asks of high availability. The storage library's
// bridge to the high-availability library answers both questions once it is
// in place; until then they are asked here, the same way: the markers that
// remember the answer, then the settings, and the library itself for the
// heartbeat interface.
#include <dlfcn.h>

#include <cstring>
#include <memory>

#include "net_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace services::internal {

namespace {

constexpr const char *kHaRunning = "/tmp/.ha.running";
constexpr const char *kHaNotRunning = "/tmp/.ha.not.running";
constexpr const char *kHaLibrary = "/usr/vexa/vexaha/lib/libvexaha.so";

struct LibraryCloser {
    void operator()(void *handle) const { dlclose(handle); }
};

} // namespace

bool NetHaIsRunning()
{
    if (VLIBCFileIsRegFile(kHaRunning)) {
        return true;
    }
    if (VLIBCFileIsRegFile(kHaNotRunning)) {
        return false;
    }
    if (VLIBCFileCheckKeyValue("/etc.defaults/vexainfo.conf", "support_ha", "yes", 0) != 1) {
        return false;
    }
    return VLIBCFileCheckKeyValue("/etc/vexainfo.conf", "runha", "yes", 0) == 1;
}

int NetHaHeartbeatIfGet(char *szIfname, int cbIfname)
{
    using EnvInit = int (*)();
    using HeartbeatIf = int (*)(char *, int);

    void *handle = dlopen(kHaLibrary, RTLD_LAZY);
    if (!handle) {
        return -1;
    }
    const std::unique_ptr<void, LibraryCloser> library(handle);
    // The library finds its own files only after this call.
    const auto init = reinterpret_cast<EnvInit>(dlsym(handle, "HAEnvPathInit"));
    const auto get = reinterpret_cast<HeartbeatIf>(dlsym(handle, "HAGetHeartbeatIF"));
    if (!init || !get || init() == -1) {
        return -1;
    }
    szIfname[0] = '\0';
    if (get(szIfname, cbIfname) < 0) {
        return -1;
    }
    // The library's text is taken only when it ends inside the buffer.
    if (memchr(szIfname, '\0', static_cast<size_t>(cbIfname)) == nullptr) {
        szIfname[0] = '\0';
        return -1;
    }
    return 0;
}

} // namespace services::internal
