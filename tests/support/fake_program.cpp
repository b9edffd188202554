// The recording fake: placed (as a copy) at any path of the simulated
// appliance, it appends its start to the call log, prints its scripted
// answer and exits with the scripted status. It finds its script by its own
// path, so one binary serves every fake.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "escape.h"

namespace {

std::string Slurp(const std::string &path, bool *found = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    if (found) {
        *found = static_cast<bool>(in);
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Counts this start under a lock, so that answers are used in turn even when
// two starts overlap.
int NextCallIndex(const std::string &dir)
{
    const int fd = open((dir + "/count").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    flock(fd, LOCK_EX);
    char buf[32] = {};
    const ssize_t n = pread(fd, buf, sizeof(buf) - 1, 0);
    const int index = n > 0 ? std::atoi(buf) : 0;
    const std::string next = std::to_string(index + 1);
    if (ftruncate(fd, 0) == 0) {
        (void)pwrite(fd, next.data(), next.size(), 0);
    }
    close(fd);
    return index;
}

// The first rule whose words all stand among the arguments in their order:
// its file prefix, or "" when none matches.
std::string MatchingRule(const std::string &dir, int argc, char *argv[])
{
    const int rules = std::atoi(Slurp(dir + "/rules").c_str());
    for (int r = 0; r < rules; ++r) {
        const std::string base = dir + "/rule" + std::to_string(r);
        std::istringstream words(Slurp(base + ".words"));
        int next = 1;
        bool all = true;
        for (std::string word; all && std::getline(words, word);) {
            word = vexasim::UnescapeField(word);
            while (next < argc && word != argv[next]) {
                ++next;
            }
            all = next < argc;
            ++next;
        }
        if (all) {
            return base;
        }
    }
    return "";
}

void Answer(const std::string &base)
{
    WriteAll(STDOUT_FILENO, Slurp(base + ".out"));
    WriteAll(STDERR_FILENO, Slurp(base + ".err"));
}

} // namespace

int main(int argc, char *argv[])
{
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (len <= 0) {
        return 127;
    }
    self[len] = '\0';
    const std::string path(self);
    const std::string dir = std::string("/.vexasim/fakes/") + vexasim::FakeKey(path);

    std::string record = "C\t" + vexasim::EscapeField(path);
    for (int i = 1; i < argc; ++i) {
        record += "\t" + vexasim::EscapeField(argv[i]);
    }
    record += "\n";
    std::istringstream envNames(Slurp(dir + "/env"));
    for (std::string name; std::getline(envNames, name);) {
        if (name.empty()) {
            continue;
        }
        const char *value = std::getenv(name.c_str());
        record += "E\t" + vexasim::EscapeField(name) + "\t" + (value ? "=" + vexasim::EscapeField(value) : "") + "\n";
    }
    bool recordStdin = false;
    Slurp(dir + "/stdin", &recordStdin);
    if (recordStdin) {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        record += "I\t" + vexasim::EscapeField(ss.str()) + "\n";
    }

    const int log = open("/.vexasim/calls.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
        // One write per start keeps records whole when fakes overlap.
        WriteAll(log, record);
        close(log);
    }

    const std::string rule = MatchingRule(dir, argc, argv);
    if (!rule.empty()) {
        Answer(rule);
        return std::atoi(Slurp(rule + ".status").c_str());
    }
    const int count = std::atoi(Slurp(dir + "/responses").c_str());
    int index = NextCallIndex(dir);
    if (count <= 0) {
        return 0;
    }
    if (index >= count) {
        index = count - 1;
    }
    const std::string base = dir + "/r" + std::to_string(index);
    Answer(base);
    return std::atoi(Slurp(base + ".status").c_str());
}
