// The administrator's Kerberos login to the realm.
#include <string>

#include "join_int.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

using namespace shares::internal;

int WINIDoKrb5Login(VEXA_WIN_JOIN *pJoin, int blExplicitList)
{
    VLIBC_CHECK_ARG(((void *)0) != pJoin, -1);
    VLIBC_CHECK_ARG(((void *)0) != pJoin->szUser, -1);
    VLIBC_CHECK_ARG(((void *)0) != pJoin->szPassword, -1);
    // The second attempt, with the KDCs of the list alone, is only worth
    // making when the first one was told about them.
    const int attempts = blExplicitList && pJoin->szDCList[0] ? 2 : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const int lookup = attempt == 1 ? 1 : 0;
        if (VLIBWinsCreateKrb5Conf(pJoin, blExplicitList, lookup) != 1) {
            VLIBC_LOG("can't create krb5 conf");
            VLIBWinsState1Set(kStageKrb5, kErrorSystem);
            return -1;
        }
        // Kerberos refuses a clock far from the domain's.
        vlibc::RunTool({kSyncDcTimeTool, pJoin->szFQDN});

        const std::string principal = std::string(pJoin->szUser) + "@" + pJoin->szFQDN;
        const std::string secret = std::string(pJoin->szPassword) + "\n";
        vlibc::ToolRun how;
        how.capture = true;
        how.captureStderr = true;
        how.input = secret;
        how.hasInput = true;
        vlibc::ToolResult result;
        const int status = vlibc::RunTool({kWinsKinitTool, principal}, how, &result);
        if (!result.started) {
            VLIBC_LOG("%s fail", kWinsKinitTool);
            VLIBWinsState1Set(kStageKrb5, kErrorSystem);
            VLIBC_ERR(VLIBC_ERR_CHILD);
            return -1;
        }
        // Its exit status decides: a kinit may print a prompt or a notice
        // and still have logged in, or fail without a word.
        if (status == 0) {
            VLIBC_LOG("kinit success");
            return 0;
        }
        if (attempt == attempts) {
            std::string line = result.output.substr(0, result.output.find('\n'));
            if (line.empty()) {
                line = "kinit exit status " + std::to_string(status);
            }
            VLIBC_LOG("kinit failed %s", line.c_str());
            VLIBWinsState1Set(kStageKrb5, line.c_str());
        }
    }
    VLIBC_ERR(VLIBC_ERR_CHILD);
    return -1;
}
