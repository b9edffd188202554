// The cache of the switches that many roads ask.
#include <strings.h>

#include <cstdio>
#include <vector>

#include "conf_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace core::internal {

int CachedSwitch(ConfSwitch *pSwitch, const char *szCommand, std::size_t cbLine, bool logPopenFailure)
{
    if (pSwitch->asked) {
        return pSwitch->answer;
    }
    pSwitch->asked = true;
    // The command is fixed text: no outside input reaches the shell.
    const vlibc::UniquePipe pipe(popen(szCommand, "re"));
    if (!pipe) {
        if (logPopenFailure) {
            VLIBC_LOG("Failed to popen cmd = '%s', errno=%m", szCommand);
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
