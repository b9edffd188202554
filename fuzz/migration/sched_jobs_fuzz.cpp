// A crontab and a SMART test list as an older release may have left them
// (job lines of any shape, comments, long lines, names that are no disks),
// converted by the power-off, automatic-update and SMART steps. The input
// up to its first NUL byte is the crontab, the rest the test list.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/migration.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    for (const char *dir : {"/usr/vexa", "/usr/vexa/etc"}) {
        mkdir(dir, 0755);
    }
    constexpr char kPorts[] = "usbportcfg=\"0x0\"\ninternalportcfg=\"0xff\"\n";
    fuzz::WriteBytes("/etc.defaults/vexainfo.conf", kPorts, sizeof(kPorts) - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnterAppliance();
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view crontab = input.substr(0, nul);
    const std::string_view tests = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    fuzz::WriteBytes("/etc/crontab", crontab.data(), crontab.size());
    fuzz::WriteBytes("/usr/vexa/etc/smarttasks.info", tests.data(), tests.size());
    fuzz::WriteBytes("/tmp/scheduled_tasks", "", 0);
    UpdatePoweroffSchedule();
    UpdateAutoUpdateSchedule();
    UpdateSmartTestSchedule();
    for (const char *path :
         {"/etc/crontab", "/usr/vexa/etc/smarttasks.info", "/usr/vexa/etc/scheduled_tasks", "/tmp/scheduled_tasks"}) {
        unlink(path);
    }
    fuzz::ForgetLog();
    return 0;
}
