// The syncs and renames the test process itself makes, in their order, for
// a test of code that runs in the test process (the library's own writers);
// the recorder of whole programs of the appliance is crash_states.h.
//
// sync_calls_wrappers.h defines fsync, fdatasync, syncfs and rename for the
// program, in place of the C library's: include it in ONE source file of a
// test program (this header in any). Outside a SyncCalls they only pass the
// call on to the kernel.
//
//   vexasim::SyncCalls calls;
//   VLIBCFileSetKeyValue("/etc/f", "k", "2", nullptr);
//   EXPECT_LT(calls.Find('F', "/etc/f.", true), calls.Find('R', "/etc/f"));
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vexasim {

// One call: 'F' fsync or fdatasync of the file or folder at `path`, 'S'
// syncfs of the file system holding `path`, 'R' rename of `path` to `to`.
struct SyncCall {
    char kind;
    std::string path;
    std::string to;

    std::string Text() const { return std::string(1, kind) + " " + path + (to.empty() ? "" : " -> " + to); }
};

class SyncCalls;

namespace synccalls {

inline SyncCalls *gActive = nullptr;

// Where a descriptor leads now ("" when it cannot be told).
inline std::string FdPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof(target) - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void Note(char kind, std::string path, std::string to = "");

} // namespace synccalls

// Records the calls while it lives (one at a time).
class SyncCalls {
public:
    SyncCalls() { synccalls::gActive = this; }
    ~SyncCalls() { synccalls::gActive = nullptr; }
    SyncCalls(const SyncCalls &) = delete;
    SyncCalls &operator=(const SyncCalls &) = delete;

    const std::vector<SyncCall> &Calls() const { return calls_; }
    // Called at each call, before the kernel makes it: what a test looks at
    // then (the files as they stand at a sync).
    std::function<void(const SyncCall &)> onCall;
    void Clear() { calls_.clear(); }

    // The place of the first call of the kind at or after `from` whose path
    // is `path` (or begins with it when `prefix`), or -1.
    int Find(char kind, const std::string &path, bool prefix = false, int from = 0) const
    {
        for (size_t i = from < 0 ? calls_.size() : static_cast<size_t>(from); i < calls_.size(); ++i) {
            const SyncCall &c = calls_[i];
            if (c.kind == kind && (prefix ? c.path.compare(0, path.size(), path) == 0 : c.path == path)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The rename to `to`, or -1.
    // How many calls of the kind name the path.
    int Count(char kind, const std::string &path) const
    {
        return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                              [&](const SyncCall &c) { return c.kind == kind && c.path == path; }));
    }

    int FindRenameTo(const std::string &to) const
    {
        for (size_t i = 0; i < calls_.size(); ++i) {
            if (calls_[i].kind == 'R' && calls_[i].to == to) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int Count(char kind) const
    {
        int n = 0;
        for (const SyncCall &c : calls_) {
            n += c.kind == kind;
        }
        return n;
    }
    // Every call, one a line, for a failure message.
    std::string Text() const
    {
        std::string text;
        for (const SyncCall &c : calls_) {
            text += c.Text() + "\n";
        }
        return text;
    }

private:
    friend void synccalls::Note(char kind, std::string path, std::string to);
    std::vector<SyncCall> calls_;
};

namespace synccalls {

inline void Note(char kind, std::string path, std::string to)
{
    if (gActive) {
        gActive->calls_.push_back({kind, std::move(path), std::move(to)});
        if (gActive->onCall) {
            gActive->onCall(gActive->calls_.back());
        }
    }
}

} // namespace synccalls

} // namespace vexasim
