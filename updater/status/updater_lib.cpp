// The updater's runner of shell command lines. Its callers pass command
// lines of the program's own making only: text from the patch, the
// configuration or the command line goes through the exec functions.
#include <sys/wait.h>

#include <cstdlib>

#include "updt/status.h"
#include "vlibc/log.h"

int UPDTExecute(const char *szCmd)
{
    if (!szCmd) {
        return -1;
    }
    const int ret = std::system(szCmd);
    // A command ended by a signal did not finish its work: a failure, like
    // a non-zero exit status.
    if (ret == -1 || !WIFEXITED(ret) || WEXITSTATUS(ret) != 0) {
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", VLIBC_SRC_FILE, __LINE__,
               "UPDTExecute", __LINE__, szCmd, ret);
        return -1;
    }
    return 0;
}
