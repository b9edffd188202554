// The MTD driver's buffer, held from before the boot images are written to
// the end of a normal update.
#include <cerrno>
#include <cstring>

#include "mtd_int.h"
#include "platform/mtd.h"
#include "status/status_int.h"
#include "updt/updater.h"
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
    updater::internal::ExtraMsgSet(kRebootMessage);
    return UPDT_EXIT_MTD_BUFFER;
}

} // namespace

namespace updater::internal {

int MtdBufferReserve()
{
    return BufferCall(1);
}

int MtdBufferRelease()
{
    return BufferCall(0);
}

} // namespace updater::internal
