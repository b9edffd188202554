// Whether an interface takes its address by DHCP, by BOOTPROTO of its
// interface file. A file without the key is static, and says so from then on.
#include <cstring>
#include <string>

#include "net_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr int kProtoBytes = 16;

// Writes BOOTPROTO "static" into an interface file that lacks the key. The
// file is only written under lock_host held exclusively, so that no reader
// of the host settings sees it change; where that lock cannot be had (this
// process itself holds it shared, or another writer is at work) the file is
// left for a later question, and the caller's error state is left as it was.
void WriteStatic(const std::string &file)
{
    const int savedCode = VLIBCErrorCodeGet();
    const char *savedFile = VLIBCErrorFileGet();
    const int savedLine = VLIBCErrorLineGet();
    NetHostLock lock(VLIBC_LOCK_EX);
    if (!lock.Held()) {
        VLIBC_LOG_DEBUG("BOOTPROTO of %s left unwritten: lock_host not exclusive", file.c_str());
        VLIBCErrorSet(savedCode, savedFile, savedLine);
        return;
    }
    // Another writer may have set the key since it was read.
    char proto[kProtoBytes];
    if (VLIBCFileGetKeyValue(file.c_str(), "BOOTPROTO", proto, sizeof(proto), 0) != 0) {
        return;
    }
    if (VLIBCFileSetKeyValue(file.c_str(), "BOOTPROTO", "static", "%s=%s\n") < 0) {
        VLIBC_LOG_TEXT("%s(%d) VLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)", __func__, __LINE__,
                       file.c_str(), static_cast<unsigned>(VLIBCErrorCodeGet()));
    }
}

} // namespace

int BlVEXALnxIsDHCP(const char *szIfname)
{
    if (!NetIfNameOk(szIfname)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    const std::string file = NetIfcfgPath(szIfname);
    char proto[kProtoBytes];
    int got;
    {
        NetHostLock lock(VLIBC_LOCK_SH);
        if (!lock.Held()) {
            VLIBC_LOG_TEXT("%s(%d) VLIBCFileLock failed.", __func__, __LINE__);
            return 0;
        }
        got = VLIBCFileGetKeyValue(file.c_str(), "BOOTPROTO", proto, sizeof(proto), 0);
    }
    if (got > 0) {
        return strcmp(proto, "dhcp") == 0 ? 1 : 0;
    }
    VLIBC_LOG_TEXT("%s(%d) Get BOOTPROTO failed.(%X)", __func__, __LINE__, static_cast<unsigned>(VLIBCErrorCodeGet()));
    // Only a file that exists without the key is completed: a missing file
    // is no interface file to write.
    if (got == 0) {
        WriteStatic(file);
    }
    return 0;
}
