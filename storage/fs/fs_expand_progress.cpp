// Progress of a running file-system resize, as the caller polls it.
#include <unistd.h>

#include <cerrno>

#include "fs_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"

namespace {

// Polls once a second. After resize2fs is gone the progress file is given a
// few seconds to appear; while resize2fs runs without a readable figure the
// wait is bounded too, so that a caller's poll cannot hang on a tool that
// never writes one.
constexpr int kPassesAfterExit = 4;
constexpr int kPassesWhileRunning = 10;

} // namespace

int VEXAFSExpandProgress(const char *szDevPath, float *pflPercent)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pflPercent, -1);

    char path[512];
    if (!storage::internal::ProgressFilePath(szDevPath, "/tmp/resize2fs.progress.", path, sizeof(path))) {
        return -1;
    }
    int counter = 0;
    int runningPasses = 0;
    for (;;) {
        if (VLIBCPsGrep("resize2fs")) {
            if (++runningPasses > kPassesWhileRunning) {
                VLIBC_ERR(VLIBC_ERR_TIMEOUT);
                return -1;
            }
            const vlibc::UniqueFile fp(std::fopen(path, "r"));
            if (fp) {
                const double percent = storage::internal::ResizePercentRead(fp.get());
                if (percent >= 0) {
                    *pflPercent = static_cast<float>(percent);
                    return 0;
                }
                VLIBC_LOG("percent is illegal after fget and atof, progress file %s, percent=%f, errno=%m", path,
                          percent);
            } else {
                *pflPercent = 0;
            }
            vlibc::Pause(std::chrono::seconds(1));
            counter = 1;
            continue;
        }
        if (counter == kPassesAfterExit) {
            return -1;
        }
        vlibc::Pause(std::chrono::seconds(1));
        ++counter;
    }
}
