// Folds writes made around the layer into the simulated kernel's flash now,
// so that a test sees the verdict (unerased or locked bytes) without another
// call. A real device has nothing to fold.
#include <sys/stat.h>

#include <cerrno>

#include "platform/mtd.h"
#include "platform/sim_kernel.h"

int VPLATMtdSync(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        errno = EFAULT;
        return -1;
    }
    struct stat st;
    if (stat(szDevPath, &st) < 0) {
        return -1;
    }
    const platform::internal::SimKernel *sim = platform::internal::SimKernelOf();
    if (!sim || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return sim->mtdSync(szDevPath);
}
