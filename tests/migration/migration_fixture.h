// What the migration suites share: a network interface made for real in
// the appliance's own network namespace, the only one there beside "lo".
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"

namespace migration_test {

// A veth interface of the given name (and hardware address) that is up;
// its peer lives in a namespace of a child process of its own, so that the
// appliance sees only this one interface. The child, and with it the peer
// and the interface, go when the owner goes.
class OnlyInterface {
public:
    OnlyInterface(vexasim::Appliance &app, const std::string &name, const std::string &mac = "")
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        holder_ = fork();
        if (holder_ == 0) {
            close(ready[0]);
            const char ok = unshare(CLONE_NEWNET) == 0 ? '1' : '0';
            if (write(ready[1], &ok, 1) != 1) {
                _exit(1);
            }
            for (;;) {
                pause();
            }
        }
        close(ready[1]);
        char ok = '0';
        if (holder_ < 0 || read(ready[0], &ok, 1) != 1 || ok != '1') {
            close(ready[0]);
            return;
        }
        close(ready[0]);
        std::vector<std::string> add = {"/sbin/ip", "link", "add", name};
        if (!mac.empty()) {
            add.insert(add.end(), {"address", mac});
        }
        add.insert(add.end(), {"type", "veth", "peer", "name", "peer0", "netns", std::to_string(holder_)});
        made_ = app.Run(add).status == 0 && app.Run({"/sbin/ip", "link", "set", name, "up"}).status == 0;
    }
    ~OnlyInterface()
    {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
    }
    OnlyInterface(const OnlyInterface &) = delete;
    OnlyInterface &operator=(const OnlyInterface &) = delete;

    bool Made() const { return made_; }

private:
    pid_t holder_ = -1;
    bool made_ = false;
};

} // namespace migration_test
