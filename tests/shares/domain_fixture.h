// What the domain tests share: processes that stand for list workers (or
// pretend to), the join's state file, and a join request with its names.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vexa/join.h"
#include "vexasim.h"
#include "vlibc/file.h"

namespace domaintest {

// A process of the given name that leads its own process group, as a list
// worker does, until a signal ends it (or 30 seconds pass).
inline pid_t NamedProcess(const char *name)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_NAME, name);
        alarm(30);
        pause();
        _exit(0);
    }
    setpgid(pid, pid);
    for (int i = 0;
         i < 200 && vexasim::Appliance::ReadFile("/proc/" + std::to_string(pid) + "/comm") != std::string(name) + "\n";
         ++i) {
        usleep(10000);
    }
    return pid;
}

// The signal that ended the process; 0 when it still ran (it is then
// ended here); -1 when it exited.
inline int EndedBy(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 0;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// A key of "/var/log/winlock.state", "<absent>" when missing.
inline std::string State(const char *key)
{
    char value[1024] = "";
    return VLIBCFileGetKeyValue("/var/log/winlock.state", key, value, sizeof(value), 0) > 0 ? value : "<absent>";
}

// A join request (or context) and the texts it points to.
struct Request {
    std::string name;
    std::string user;
    std::string password;
    VEXA_WIN_JOIN req = {};

    Request(int mode, int keep, std::string n, std::string u, std::string p, const char *dcList = "",
            const char *fqdn = "", const char *netbios = "")
        : name(std::move(n)), user(std::move(u)), password(std::move(p))
    {
        req.mode = mode;
        req.keepServices = keep;
        req.szName = name.data();
        req.szUser = user.data();
        req.szPassword = password.data();
        std::snprintf(req.szDCList, sizeof(req.szDCList), "%s", dcList);
        std::snprintf(req.szFQDN, sizeof(req.szFQDN), "%s", fqdn);
        std::snprintf(req.szNetbiosName, sizeof(req.szNetbiosName), "%s", netbios);
    }
};

} // namespace domaintest
