// The updater's runner of shell command lines. Its callers pass command
// lines of the program's own making only: text from the patch, the
// configuration or the command line goes through the exec functions.
#include <sys/wait.h>

#include <cstdlib>

#include "status_int.h"
#include "updt/status.h"

int UPDTExecute(const char *szCmd)
{
    if (!szCmd) {
        return -1;
    }
    const int ret = std::system(szCmd);
    // A command ended by a signal did not finish its work: a failure, like
    // a non-zero exit status.
    if (ret == -1 || !WIFEXITED(ret) || WEXITSTATUS(ret) != 0) {
        updater::internal::CommandFailureLog(szCmd, ret);
        return -1;
    }
    return 0;
}
