// The message record, the failed-command line and the unmount of the
// installed root that several families share.
#include "status_int.h"

#include "updt/analysis.h"
#include "updt/status.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace updater::internal {

void ExtraMsgSet(const char *szText)
{
    VLIBCFileSetKeyValue(SZF_UPDT_MESSAGE, "extramsg", szText, "%s=\"%s\"\n");
}

void CommandFailureLog(const std::string &cmd, int ret)
{
    VLIBC_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, cmd.c_str(), ret);
}

TmpRootUnmount::~TmpRootUnmount()
{
    if (armed_) {
        UPDTUmount(SZ_UPDT_TMP_ROOT);
    }
}

} // namespace updater::internal
