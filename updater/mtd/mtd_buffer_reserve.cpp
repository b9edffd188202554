// The MTD driver's buffer, held from before the boot images are written to
// the end of a normal update.
#include <cerrno>
#include <cstring>

#include "platform/mtd.h"
#include "updt/mtd.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

constexpr const char *kRebootMessage = "Please reboot the system and upgrade immediately.";

// A kernel without the call has no such buffer to hold: that is no error.
int BufferCall(int op)
{
    if (VPLATMtdBufferCall(op) == 0 || errno == ENOSYS) {
        return UPDT_EXIT_OK;
    }
    const int err = errno;
    VLIBC_LOG("fail to malloc mtd driver buffer, error = %d, %s", err, std::strerror(err));
    VLIBCFileSetKeyValue(SZF_UPDT_MESSAGE, "extramsg", kRebootMessage, "%s=\"%s\"\n");
    return UPDT_EXIT_MTD_BUFFER;
}

} // namespace

int UPDTMtdBufferReserve(void)
{
    return BufferCall(1);
}

int UPDTMtdBufferRelease(void)
{
    return BufferCall(0);
}
