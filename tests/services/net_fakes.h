// Fakes that the network settings' tests share: a recording fake's one
// answer, and the process table as the appliance's "/bin/ps" lists it.
#pragma once

#include <initializer_list>
#include <string>

#include "vexasim.h"

namespace nettest {

inline vexasim::FakeSpec Answer(int status, const std::string &out = "")
{
    vexasim::FakeSpec spec;
    spec.responses = {vexasim::FakeResponse{status, out, ""}};
    return spec;
}

// "/bin/ps" listing init and the given command lines.
inline void InstallProcesses(vexasim::Appliance &app, std::initializer_list<const char *> commands)
{
    std::string out = "  PID TTY      STAT   TIME COMMAND\n    1 ?        Ss     0:01 /sbin/init\n";
    int pid = 4242;
    for (const char *command : commands) {
        out += " " + std::to_string(pid++) + " ?        S      0:00 " + command + "\n";
    }
    app.InstallFake("/bin/ps", Answer(0, out));
}

} // namespace nettest
