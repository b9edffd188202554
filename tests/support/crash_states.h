// The states a power cut may leave at any point of a recorded run, under
// the standard crash model: data written since the file's last fsync (or
// its file system's last syncfs, sync or unmount) is lost, and a create,
// rename or removal is undone until its folder is synced (or its file
// system). A flash chip's image, which keeps no cache, is followed write by
// write instead (SyncRoot::noCache). Call inside an appliance (except
// InstallSyncRecorder, which builds a root).
//
//   vexasim::SyncRecording rec({{"/volume1"}, {"/tmp/bootmnt", "", true}});
//   app.Run({kProgram}, "", 300, rec.RunEnv());
//   rec.Stop();
//   for (const std::string &why : rec.Check(CheckNextBoot)) ADD_FAILURE() << why;
//
// The recorder (sync_recorder_preload.cpp) runs in every dynamically linked
// program of the appliance while a SyncRecording lives; see
// tests/support/README.md.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexasim {

// Places the recorder under `root` (this machine's path, before entering).
// Every appliance of the updater's suites has it.
void InstallSyncRecorder(const std::string &root);

// A file system the record follows: the path programs reach it by, the
// folder its files are in when that is another (a volume bound on the
// path), and whether it is there only while mounted.
//
// Or, with noCache, one file that keeps no cache: a flash chip's image
// (path and walk name the file). Each write lands on it at once, so the
// record has a state after each write a program of the appliance makes to
// it, and one with the first half of that write landed, as a cut in its
// middle leaves it (a partition partly erased, or partly written over its
// erased blocks). Its writes are followed through write, pwrite and
// writev; another change (a truncation, a rename) makes States() throw.
struct SyncRoot {
    std::string path;
    std::string walk = "";
    bool mountPoint = false;
    bool noCache = false;
};

// One logged event: its kind ('W' write, 'F' fsync, 'S' syncfs/sync/
// unmount, 'C' create, 'R' rename, 'U' removal, 'X' bytes landed in a file
// that keeps no cache), the process and program, and its fields as logged.
struct SyncEvent {
    char kind = '?';
    int pid = 0;
    std::string program;
    std::vector<std::string> fields;
    std::string Text() const;
};

// What the file systems hold after a power cut at one point.
class CrashState {
public:
    struct Entry {
        bool folder = false;
        bool torn = false; // written since it was last made lasting
        std::string stash; // kept bytes; "" for none
    };

    // Where the cut fell: "at the start", after an event, or in the middle
    // of a write to a file that keeps no cache.
    std::string point;
    std::map<std::string, Entry> entries; // by path, as programs reach it

    bool Has(const std::string &path) const { return entries.count(path) != 0; }
    // The whole bytes of a file; none when it is absent, a folder or torn.
    std::optional<std::string> File(const std::string &path) const;
    // The names in a folder, sorted; empty when it is absent.
    std::vector<std::string> List(const std::string &folder) const;
    // One line per entry, for a failure message.
    std::string Describe() const;
};

class SyncRecording {
public:
    // Starts recording: what the roots hold now is taken as lasting.
    explicit SyncRecording(std::vector<SyncRoot> roots);
    ~SyncRecording();
    SyncRecording(const SyncRecording &) = delete;
    SyncRecording &operator=(const SyncRecording &) = delete;

    // The environment a sanitized program needs to run with the recorder
    // loaded before its runtime; pass it to Appliance::Run.
    static std::vector<std::string> RunEnv();

    // Ends recording (programs started later are not followed).
    void Stop();

    std::vector<SyncEvent> Events() const;
    // The syncs made (fsync, fdatasync, syncfs, sync, unmount of a root),
    // and those of one kind of program.
    int Syncs() const;
    // The syncs of files and file systems that made nothing last that was
    // not lasting already (a second sync of what one before it synced, with
    // nothing written, made, renamed or removed in between): each costs a
    // wait for the disk and buys nothing. Unmounts and folders are left out.
    std::vector<SyncEvent> IdleSyncs() const;
    // Every state a cut may leave, the start's first; consecutive equal
    // states once.
    std::vector<CrashState> States() const;
    // Runs `check` on each state; it returns "" or why the state is not one
    // the appliance recovers from. One message per failing state, with the
    // point and the state.
    std::vector<std::string> Check(const std::function<std::string(const CrashState &)> &check) const;

private:
    std::vector<SyncRoot> roots_;
    bool stopped_ = false;
};

} // namespace vexasim
