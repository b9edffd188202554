// The helpers of servicectl_int.h: job names, the init tool's first line,
// the wait for a job already on its way, and the override file's path.
#include <unistd.h>

#include <algorithm>

#include "servicecfg/servicecfg_int.h"
#include "servicectl_int.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"
#include "vlibc/tool.h"

namespace services::internal {

namespace {

constexpr size_t kLineMax = 1023;

void SleepOneSecond()
{
    vlibc::Pause(std::chrono::seconds(1));
}

} // namespace

ServicectlWaitClock ServicectlWait = {SleepOneSecond, kJobWaitTries};

int ServicectlJobNameCheck(const char *szJob)
{
    if (!ServiceNameIsSafe(szJob)) {
        VLIBC_LOG("refused job name [%s]", szJob ? szJob : "(null)");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return 0;
}

int ServicectlInitctl(const char *szCommand, const char *szJob, bool withErrors, std::string *pLine, int *pStatus)
{
    vlibc::ToolRun how;
    how.capture = true;
    how.captureStderr = withErrors;
    vlibc::ToolResult result;
    *pStatus = vlibc::RunTool({kInitctl, szCommand, szJob}, how, &result);
    if (!result.started) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    const std::string &out = result.output;
    const size_t end = out.find('\n');
    *pLine = out.substr(0, std::min(end == std::string::npos ? out.size() : end, kLineMax));
    return 0;
}

int ServicectlJobSwitch(const char *szJob, int goal, int state, const char *szCommand)
{
    int nowGoal = 0;
    int nowState = 0;
    if (VLIBServicectlStatus(szJob, &nowGoal, &nowState) != 0) {
        return -1;
    }
    if (nowGoal == goal) {
        // Someone else already asked for it: wait for the job to get there
        // rather than ask the tool twice.
        for (int tries = 0; nowState != state && tries < ServicectlWait.tries; ++tries) {
            ServicectlWait.passSecond();
            if (VLIBServicectlStatus(szJob, &nowGoal, &nowState) != 0) {
                nowState = -1; // a job between states may not answer; ask again
            }
        }
        return nowState == state ? 0 : -1;
    }
    std::string line;
    int status = -1;
    if (ServicectlInitctl(szCommand, szJob, false, &line, &status) != 0) {
        return -1;
    }
    if (status != 0) {
        VLIBC_LOG("%s %s %s failed, status=%d", kInitctl, szCommand, szJob, status);
        VLIBC_ERR(VEXA_ERR_SERVICECTL_JOB_FAILED);
        return -1;
    }
    return 0;
}

std::string ServicectlOverridePath(const char *szJob)
{
    return std::string(kInitOverrideDir) + "/" + szJob + ".override";
}

} // namespace services::internal
