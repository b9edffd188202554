#include "kill_point.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "standard_tools.h"

#ifndef VEXASIM_KILL_POINT_HOST_PATH
#error "VEXASIM_KILL_POINT_HOST_PATH must name the built kill-point library"
#endif

namespace vexasim {
namespace {

constexpr const char *kLibrary = "/.vexasim/lib/kill_point.so";
constexpr const char *kKillScript = "/.vexasim/bin/kill_updater";
// The real tools stand aside under their own names, since some tools
// (the flash tools, xz) act by the name they are started as.
constexpr const char *kRealTools = "/.vexasim/real";

// Kills every process named "updater" on the chain of ancestors of the
// calling tool: the updater that started it, through a shell or not, and the
// updater's forked child in between when there is one. The walk ends at the
// first other process above them, so nothing outside the run is touched.
constexpr const char *kKillScriptText = R"(#!/bin/sh
p=$PPID
found=
pids=
while [ "${p:-0}" -gt 1 ]; do
  comm=$(cat /proc/$p/comm 2>/dev/null) || break
  if [ "$comm" = updater ]; then
    pids="$pids $p"
    found=1
  elif [ -n "$found" ]; then
    break
  fi
  p=$(sed 's/^.*) [^ ] //; s/ .*//' /proc/$p/stat 2>/dev/null)
done
[ -n "$pids" ] && kill -KILL $pids
exit 0
)";

void WriteExecutable(const std::string &path, const std::string &text)
{
    unlink(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(path.c_str(), 0755) != 0) {
        throw std::runtime_error("kill point: install " + path + ": " + std::strerror(errno));
    }
}

// One shell word.
std::string Quoted(const std::string &text)
{
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// The sanitizers' runtime must allow the library loaded before it.
std::string AsanOptions()
{
    std::string asan = "verify_asan_link_order=0";
    if (const char *options = std::getenv("ASAN_OPTIONS")) {
        asan = std::string(options) + ":" + asan;
    }
    return "ASAN_OPTIONS=" + asan;
}

} // namespace

void InstallKillPoint(const std::string &root)
{
    mkdir((root + "/.vexasim/lib").c_str(), 0755);
    CopyProgram(VEXASIM_KILL_POINT_HOST_PATH, root + kLibrary);
    WriteExecutable(root + kKillScript, kKillScriptText);
}

RunResult RunKilledAt(const Appliance &app, const std::vector<std::string> &argv, const std::string &at, int count)
{
    return app.Run(argv, "", 300,
                   {std::string("LD_PRELOAD=") + kLibrary, "VEXASIM_KILL_AT=" + at,
                    "VEXASIM_KILL_COUNT=" + std::to_string(count), AsanOptions()});
}

RunResult RunWithoutPauses(const Appliance &app, const std::vector<std::string> &argv)
{
    return app.Run(argv, "", 300, {std::string("LD_PRELOAD=") + kLibrary, "VEXASIM_SKIP_PAUSES=1", AsanOptions()});
}

std::string RealTool(const std::string &path)
{
    return std::string(kRealTools) + path;
}

void InstallKillingTool(const std::string &path, const std::string &match, const std::string &partial)
{
    const std::string real = RealTool(path);
    Appliance::MakeDirs(real.substr(0, real.rfind('/')));
    if (access(real.c_str(), F_OK) != 0 && rename(path.c_str(), real.c_str()) != 0) {
        throw std::runtime_error("kill point: move " + path + ": " + std::strerror(errno));
    }
    Appliance::InstallScript(path, "case \" $* \" in\n"
                                   "*" +
                                       Quoted(match) + "*)\n" + partial + "\n" + kKillScript +
                                       "\n"
                                       "  exit 1;;\n"
                                       "esac\n"
                                       "exec " +
                                       Quoted(real) + " \"$@\"\n");
}

void RestoreTool(const std::string &path)
{
    const std::string real = RealTool(path);
    if (access(real.c_str(), F_OK) == 0) {
        unlink(path.c_str());
        if (rename(real.c_str(), path.c_str()) != 0) {
            throw std::runtime_error("kill point: restore " + path + ": " + std::strerror(errno));
        }
    }
}

} // namespace vexasim
