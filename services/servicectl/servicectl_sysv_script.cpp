// The sysv scripts of the services: "/usr/vexa/etc/rc.sysv/<job>.sh" with
// one command word.
#include <string>

#include "servicectl_int.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

namespace {

int RunScript(const char *szJob, const char *szCommand)
{
    const std::string script = std::string(services::internal::kSysvScriptDir) + "/" + szJob + ".sh";
    return vlibc::RunTool({script, szCommand});
}

// A command the script must carry out: 0, or -1 with 0xD400.
int Command(const char *szJob, const char *szCommand)
{
    const int status = RunScript(szJob, szCommand);
    if (status != 0) {
        VLIBC_LOG("sysv script [%s] %s failed, status=%d", szJob, szCommand, status);
        VLIBC_ERR(VEXA_ERR_SERVICECTL_JOB_FAILED);
        return -1;
    }
    return 0;
}

} // namespace

namespace services::internal {

int SysvScriptStatus(const char *szJob)
{
    return RunScript(szJob, "status");
}

int SysvScriptStart(const char *szJob)
{
    return Command(szJob, "start");
}

int SysvScriptStop(const char *szJob)
{
    return Command(szJob, "stop");
}

int SysvScriptRestart(const char *szJob)
{
    return Command(szJob, "restart");
}

int SysvScriptReload(const char *szJob)
{
    return Command(szJob, "reload");
}

} // namespace services::internal
