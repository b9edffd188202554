// The model of a disk, as its SCSI device names it.
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Opens the device as a probe, then copies the first line of its sysfs model file into the
// caller's buffer; it returns 0, or -1 on failure.
int VEXADiskLnxModelGet(const char *szDevPath, char *szModel, int cbModel)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szModel, -1);
    VLIBC_CHECK_ARG(0 < cbModel, -1);

    {
        // The device itself must answer: a model file can outlive its disk.
        const vlibc::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            const int err = errno;
            VLIBC_LOG("Failed to open %s. %d (%s)", szDevPath, err, std::strerror(err));
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return -1;
        }
    }
    char modelPath[256];
    if (!vlibc::FormatInto(modelPath, sizeof(modelPath), "/sys/block/%s/device/model",
                           storage::internal::LastComponent(szDevPath))) {
        return -1;
    }
    const vlibc::UniqueFile fp(std::fopen(modelPath, "re"));
    if (!fp) {
        VLIBC_LOG("Failed to open %s", modelPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // Cleared only once both opens have succeeded, so an earlier failure leaves the caller's
    // buffer as it was, and an empty model file leaves an empty string.
    std::memset(szModel, 0, static_cast<size_t>(cbModel));
    if (!std::fgets(szModel, cbModel, fp.get())) {
        VLIBC_LOG("Failed get disk model");
        return -1;
    }
    // Without a newline, as when the buffer cut the line, strcspn gives the full length and the
    // write lands on the NUL already there.
    szModel[std::strcspn(szModel, "\n")] = '\0';
    return 0;
}
