// Stand-ins for tools of the appliance that this machine lacks or whose
// options differ from this machine's.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "flash_fixtures.h"
#include "kill_point.h"
#include "standard_tools.h"
#include "ubi_appliance.h"
#include "vexasim.h"

namespace vexasim {
namespace {

// "get_key_value FILE KEY": the value of the first line of FILE whose key is
// KEY, with blanks and one pair of double quotes around it removed; nothing
// when the key is absent or the file unreadable. Comment lines (';' or '#'
// first) never match.
constexpr const char *kGetKeyValueScript = R"(#!/bin/sh
[ $# -eq 2 ] && [ -r "$1" ] || exit 1
VEXASIM_KEY=$2
export VEXASIM_KEY
exec awk '
function trim(s) {
    sub(/^[ \t\r\n]+/, "", s)
    sub(/[ \t\r\n]+$/, "", s)
    if (length(s) >= 2 && s ~ /^".*"$/)
        s = substr(s, 2, length(s) - 2)
    return s
}
/^[#;]/ { next }
{
    eq = index($0, "=")
    if (eq == 0 || trim(substr($0, 1, eq - 1)) != ENVIRON["VEXASIM_KEY"])
        next
    print trim(substr($0, eq + 1))
    exit
}' "$1"
)";

// The appliance's lister takes options ("-I", "-Iwww") that this machine's
// ps rejects. This one ignores them and prints a header and one line a
// process of the real table: pid, user, command line.
constexpr const char *kProcessListerScript = R"(#!/bin/sh
echo "  PID USER       COMMAND"
for d in /proc/[0-9]*; do
    pid=${d#/proc/}
    cmd=$( (tr '\0' ' ' < "$d/cmdline") 2>/dev/null )
    if [ -z "$cmd" ]; then
        comm=$( (cat "$d/comm") 2>/dev/null ) || continue
        [ -n "$comm" ] || continue
        cmd="[$comm]"
    fi
    printf '%5s %-10s %s\n' "$pid" root "${cmd% }"
done
)";

void WriteExecutable(const std::string &path, const char *text)
{
    unlink(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(path.c_str(), 0755) != 0) {
        throw std::runtime_error("simulated appliance: install " + path + ": " + std::strerror(errno));
    }
}

} // namespace

void InstallStandardTools(const std::string &root)
{
    WriteExecutable(root + "/bin/get_key_value", kGetKeyValueScript);
    InstallCksumTool(root);
    InstallFlashTools(root);
    InstallKillPoint(root);
}

void Appliance::InstallProcessLister()
{
    WriteExecutable("/bin/ps", kProcessListerScript);
}

} // namespace vexasim
