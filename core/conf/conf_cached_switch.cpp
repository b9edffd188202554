// The cache of the switches that many roads ask.
#include <strings.h>

#include <cstdio>
#include <vector>

#include "conf_int.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace core::internal {

int CachedSwitch(ConfSwitch *pSwitch, const char *szKey, std::size_t cbLine, bool logPopenFailure)
{
    if (pSwitch->asked) {
        return pSwitch->answer;
    }
    pSwitch->asked = true;
    // The command is fixed text (every key is a constant of the switch's
    // own function): no outside input reaches the shell.
    char command[256];
    std::snprintf(command, sizeof(command), "%s %s %s", kConfKeyReader, vlibc::kPlatformDefaults, szKey);
    const vlibc::UniquePipe pipe(popen(command, "re"));
    if (!pipe) {
        if (logPopenFailure) {
            VLIBC_LOG("Failed to popen cmd = '%s', errno=%m", command);
        }
        return pSwitch->answer;
    }
    std::vector<char> line(cbLine, '\0');
    if (std::fgets(line.data(), static_cast<int>(cbLine), pipe.get()) && strncasecmp(line.data(), "yes", 3) == 0) {
        pSwitch->answer = 1;
    }
    return pSwitch->answer;
}

} // namespace core::internal
