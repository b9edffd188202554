// The MTD driver's buffer, reserved and released through a system call that
// only the appliance's kernel has.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#ifdef VEXA_APPLIANCE_KERNEL
#include <sys/syscall.h>
#endif

#include "mtd_int.h"
#include "platform/mtd.h"
#include "vlibc/owner.h"

namespace {

#ifdef VEXA_APPLIANCE_KERNEL
constexpr long kSysMtdBuffer = 405;
#else
constexpr const char *kSimDir = "/sys/class/mtd/buffer";

void RecordCall(int op)
{
    const std::string path = std::string(kSimDir) + "/calls";
    const vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) {
        return;
    }
    const std::string line = std::to_string(op) + "\n";
    (void)!write(fd.get(), line.data(), line.size());
}
#endif

} // namespace

int VPLATMtdBufferCall(int iOp)
{
#ifdef VEXA_APPLIANCE_KERNEL
    return syscall(kSysMtdBuffer, iOp) < 0 ? -1 : 0;
#else
    // This kernel has no such call: it is "not provided", unless the
    // simulated kernel says how it answers.
    RecordCall(iOp);
    uint64_t err = 0;
    const std::string answer = std::string(kSimDir) + (iOp == 1 ? "/reserve_errno" : "/release_errno");
    if (!platform::internal::ReadNumber(answer, err)) {
        errno = ENOSYS;
        return -1;
    }
    if (err == 0) {
        return 0;
    }
    errno = static_cast<int>(err);
    return -1;
#endif
}
