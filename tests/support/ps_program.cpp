// The appliance's process lister, as "/bin/ps" of the simulated appliance
// (InstallProcessLister). It takes the appliance's options ("-I", "-Iwww"),
// which this machine's ps rejects, ignores them and prints a header and one
// line a process of the real table: pid, user, command line (the arguments
// joined by blanks, or the name in brackets for a kernel thread). One
// program reads the table at once, so that a listing stays quick on a busy
// machine.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The file's bytes; false when it cannot be read (the process is gone).
bool ReadAll(const std::string &path, std::string &out)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return n == 0;
}

bool IsPid(const char *name)
{
    for (const char *p = name; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return *name != '\0';
}

} // namespace

int main()
{
    DIR *proc = opendir("/proc");
    if (!proc) {
        return 1;
    }
    std::printf("  PID USER       COMMAND\n");
    std::string cmd, comm;
    while (const dirent *e = readdir(proc)) {
        if (!IsPid(e->d_name)) {
            continue;
        }
        const std::string dir = std::string("/proc/") + e->d_name;
        ReadAll(dir + "/cmdline", cmd);
        for (char &c : cmd) {
            if (c == '\0') {
                c = ' ';
            }
        }
        while (!cmd.empty() && cmd.back() == '\n') {
            cmd.pop_back();
        }
        if (!cmd.empty() && cmd.back() == ' ') {
            cmd.pop_back();
        }
        if (cmd.empty()) {
            if (!ReadAll(dir + "/comm", comm)) {
                continue;
            }
            while (!comm.empty() && comm.back() == '\n') {
                comm.pop_back();
            }
            if (comm.empty()) {
                continue;
            }
            cmd = "[" + comm + "]";
        }
        std::printf("%5s %-10s %s\n", e->d_name, "root", cmd.c_str());
    }
    closedir(proc);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
