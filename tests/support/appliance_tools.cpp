// Stand-ins for tools of the appliance that this machine lacks or whose
// options differ from this machine's.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "standard_tools.h"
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

std::vector<RootStep> &RootSteps()
{
    static std::vector<RootStep> steps;
    return steps;
}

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
}

bool AddRootStep(RootStep step)
{
    RootSteps().push_back(step);
    return true;
}

void RunRootSteps(const std::string &root)
{
    for (RootStep step : RootSteps()) {
        step(root);
    }
}

void CopyProgram(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        throw std::runtime_error("simulated appliance: no program at " + from);
    }
    unlink(to.c_str());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!out || chmod(to.c_str(), 0755) != 0) {
        throw std::runtime_error("simulated appliance: install " + to + ": " + std::strerror(errno));
    }
}

void Appliance::InstallProcessLister()
{
    // A copy of the lister every appliance keeps (ps_program.cpp).
    CopyProgram(kProcessListerBinary, "/bin/ps");
}

} // namespace vexasim
