// Plug-in scripts of the "task_scheduler" module type in the scheduler's
// tests: a script of an action that records each run, and the runs read
// back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vexasim.h"

namespace schedtest {

inline constexpr const char *kPluginRuns = "/tmp/plugin_runs";

// A plug-in script of the action that appends its stage and its
// environment, one "NAME=value" a line, to the run log, then runs the
// shell lines given.
inline void InstallTaskPlugin(const std::string &action, const std::string &then = "")
{
    const std::string dir = "/usr/libexec/" + action;
    vexasim::Appliance::MakeDirs(dir);
    vexasim::Appliance::InstallScript(dir + "/hook", "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
                                                     "echo \"stage $1\" >> " +
                                                         std::string(kPluginRuns) +
                                                         "\n"
                                                         "env | grep -E '^(RESULT|ORG_|NEW_)' | sort >> " +
                                                         kPluginRuns + "\n" + then);
}

// The runs of the scripts, in order: each stage with its arguments.
inline std::vector<std::map<std::string, std::string>> PluginRuns()
{
    using vexasim::Appliance;
    std::vector<std::map<std::string, std::string>> runs;
    const std::string text = Appliance::Exists(kPluginRuns) ? Appliance::ReadFile(kPluginRuns) : "";
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = text.substr(at, nl - at);
        if (line.rfind("stage ", 0) == 0) {
            runs.push_back({{"stage", line.substr(6)}});
        } else if (!runs.empty()) {
            const size_t eq = line.find('=');
            runs.back()[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return runs;
}

} // namespace schedtest
