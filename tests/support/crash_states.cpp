/*
 * Turns the log of a recorded run into the disk contents that a power cut could have left at
 * points along it. The SyncRecording constructor stores what the roots hold, starts the log and
 * then has the recorder library preloaded into programs started afterwards. Replay takes the
 * logged events in order through one RootModel per root, or through raw bytes for a root that
 * keeps no cache, and hands each step to IdleSyncs or States; Check judges the states.
 * InstallSyncRecorder has to come before the recording. The reading methods parse the log,
 * manifests and stash anew from disk, so those files must outlive the run.
 */
#include "crash_states.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "standard_tools.h"
#include "sync_manifest.h"
#include "vexasim.h"

#ifndef VEXASIM_SYNC_RECORDER_HOST_PATH
#error "VEXASIM_SYNC_RECORDER_HOST_PATH must name the built sync recorder"
#endif

namespace vexasim {
namespace {

// The dynamic loader reads this file at each program start and loads the libraries it names, so no
// environment variable is needed; processes already running are not affected.
constexpr const char *kPreloadList = "/etc/ld.so.preload";

// Fields between tabs, empty ones kept: "a<tab><tab>b" gives three and an empty line gives one
// empty field. The result therefore has at least one element, which lets ReadManifest read f[0]
// before it checks the size.
std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
        fields.push_back(line.substr(at, tab - at));
    }
    fields.push_back(line.substr(at));
    return fields;
}

// A file that cannot be opened gives no lines, just as an empty one does.
std::vector<std::string> Lines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One line of a manifest: `rel` is the path below the walked folder, "." for that folder itself,
// and `stash` names the kept copy of a file's content.
struct ManifestEntry {
    bool folder = false;
    unsigned long ino = 0;
    std::string rel;
    std::string stash;
};

// The entries of each root in a manifest; a root that was not mounted is
// absent from the map.
std::map<int, std::vector<ManifestEntry>> ReadManifest(const std::string &name)
{
    std::map<int, std::vector<ManifestEntry>> byRoot;
    for (const std::string &line : Lines(std::string(syncrec::kDir) + "/" + name)) {
        const std::vector<std::string> f = Split(line);
        const int root = std::atoi(f[0].c_str());
        if (f.size() < 5) {
            continue; // "root <tab> -": not mounted
        }
        // Any type but "d" counts as a file. Split keeps a trailing empty field, so a line with an
        // empty stash name still has its five fields.
        byRoot[root].push_back({f[1] == "d", std::stoul(f[2]), f[3], f[4]});
    }
    return byRoot;
}

// "etc/cron.d/x" gives "etc/cron.d", and "etc" gives ".", the name under which the manifest lists
// the root, so top-level entries find their parent too.
std::string ParentOf(const std::string &rel)
{
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? "." : rel.substr(0, slash);
}

std::string NameOf(const std::string &rel)
{
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// What one file system has made lasting so far, by inode.
struct RootModel {
    // A name refers to an inode, not to content, because a folder's entries and a file's data
    // become lasting through separate syncs.
    struct Child {
        unsigned long ino;
        bool folder;
        bool operator==(const Child &) const = default;
    };
    unsigned long rootIno = 0;
    // Stays false until SyncAll has seen the "." entry; before that rootIno means nothing and
    // States leaves the root out.
    bool known = false;
    // Folder inode to its names as last synced.
    std::map<unsigned long, std::map<std::string, Child>> folders;
    // File inode to the stash name of its content as last synced.
    std::map<unsigned long, std::string> files;
    // Inodes written since their last sync. What a cut leaves of their content is unknown, so
    // Build marks them torn.
    std::set<unsigned long> dirty;

    // IdleSyncs compares whole models to see whether a sync made any difference.
    bool operator==(const RootModel &) const = default;

    // The listing of each folder in entries (the children present in them).
    void TakeListings(const std::vector<ManifestEntry> &entries, bool onlyFirst)
    {
        // The folders are collected first, so that an entry finds its parent wherever it stands in
        // the manifest. An entry whose parent folder is not listed is dropped.
        std::map<std::string, unsigned long> folderIno;
        for (const ManifestEntry &e : entries) {
            if (e.folder) {
                folderIno[e.rel] = e.ino;
            }
        }
        std::map<unsigned long, std::map<std::string, Child>> listings;
        for (const auto &[rel, ino] : folderIno) {
            // An empty folder needs its empty listing too; otherwise the names it held at an
            // earlier sync would stay after the last one was removed.
            listings[ino];
        }
        for (const ManifestEntry &e : entries) {
            if (e.rel == ".") {
                continue;
            }
            const auto parent = folderIno.find(ParentOf(e.rel));
            if (parent != folderIno.end()) {
                listings[parent->second][NameOf(e.rel)] = {e.ino, e.folder};
            }
        }
        for (auto &[ino, listing] : listings) {
            // Syncing one folder makes its own names lasting, not those inside its subfolders. A
            // subfolder listed here without its children would otherwise be recorded as empty.
            if (!onlyFirst || ino == entries.front().ino) {
                folders[ino] = std::move(listing);
            }
        }
    }

    // A whole file system synced: everything in it is lasting as it is.
    void SyncAll(const std::vector<ManifestEntry> &entries)
    {
        // Records of inodes no longer in the entries are kept, but Build walks down from the root
        // and does not reach them once no listing names them.
        TakeListings(entries, false);
        for (const ManifestEntry &e : entries) {
            if (e.rel == ".") {
                rootIno = e.ino;
                known = true;
            }
            if (!e.folder) {
                files[e.ino] = e.stash;
            }
            dirty.erase(e.ino);
        }
    }

    // One file's data, or one folder's entries, synced.
    void SyncOne(const std::vector<ManifestEntry> &entries)
    {
        if (entries.empty()) {
            return;
        }
        // The first entry is the synced object itself; the entries after it, for a folder, supply
        // the names in it.
        const ManifestEntry &first = entries.front();
        if (first.folder) {
            TakeListings(entries, true);
        } else {
            // The listings stay as they are: a new file whose folder was not synced has lasting
            // data but no lasting name, so it does not appear in a state.
            files[first.ino] = first.stash;
            dirty.erase(first.ino);
        }
    }

    // Adds to the state the tree a reader would find below `ino`, following the lasting listings
    // from inode to inode.
    void Build(const std::string &path, unsigned long ino, int depth, CrashState *pState) const
    {
        pState->entries[path] = {.folder = true, .torn = false, .stash = ""};
        const auto listing = folders.find(ino);
        // A folder whose name is lasting but whose entries were never synced shows as empty.
        // Listings taken at different times can form a loop when folders are moved into one
        // another, and the depth limit ends such a walk.
        if (listing == folders.end() || depth > 64) {
            return;
        }
        for (const auto &[name, child] : listing->second) {
            const std::string childPath = (path == "/" ? "" : path) + "/" + name;
            if (child.folder) {
                Build(childPath, child.ino, depth + 1, pState);
                continue;
            }
            CrashState::Entry entry;
            entry.torn = dirty.count(child.ino) != 0;
            const auto data = files.find(child.ino);
            // A file with a lasting name but no synced data keeps an empty stash name, which
            // CrashState::File reads as an empty file.
            if (!entry.torn && data != files.end()) {
                entry.stash = data->second;
            }
            pState->entries[childPath] = entry;
        }
    }
};

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The bytes of a file that keeps no cache, kept in the stash under a name
// of their hash and size (and a number should two differ with the same).
std::string StashBytes(const std::string &bytes)
{
    char base[64];
    std::snprintf(base, sizeof(base), "flash-%016zx-%zu", std::hash<std::string>{}(bytes), bytes.size());
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? std::string(base) : std::string(base) + "." + std::to_string(n);
        const std::string path = std::string(syncrec::kStash) + "/" + name;
        // The first free name is taken. Equal bytes come back to the same name, so Key can compare
        // stash names instead of contents.
        if (access(path.c_str(), F_OK) != 0) {
            Appliance::WriteFile(path, bytes, 0600);
            return name;
        }
        if (ReadBytes(path) == bytes) {
            return name;
        }
    }
}

// Bytes written at `offset`, as a write past the end extends a file.
void Land(std::string *pFile, uint64_t offset, const std::string &bytes)
{
    // Two bytes at offset 6 of a 4-byte file grow it to 8, with zeros at 4 and 5; three bytes at
    // offset 2 of a 10-byte file leave its size at 10.
    if (pFile->size() < offset + bytes.size()) {
        pFile->resize(offset + bytes.size(), '\0');
    }
    pFile->replace(offset, bytes.size(), bytes);
}

// The state as one string to compare: "/" marks a folder, "~" a torn file, "=" and the stash name
// any other file. The point of the cut is left out, so equal contents reached by different events
// match.
std::string Key(const CrashState &state)
{
    std::string key;
    for (const auto &[path, e] : state.entries) {
        key += path + (e.folder ? "/" : e.torn ? "~" : "=" + e.stash) + "\n";
    }
    return key;
}

} // namespace

void InstallSyncRecorder(const std::string &root)
{
    // Makes just the last level, so .vexasim must exist already. The preload list names the
    // library without `root` in front, so the recorded programs must run with `root` as their root
    // directory.
    mkdir((root + "/.vexasim/lib").c_str(), 0755);
    CopyProgram(VEXASIM_SYNC_RECORDER_HOST_PATH, root + syncrec::kLibrary);
}

// Kind F, program cp, pid 41 and fields 0 and x give "F cp[41] 0 x".
std::string SyncEvent::Text() const
{
    std::string text = std::string(1, kind) + " " + program + "[" + std::to_string(pid) + "]";
    for (const std::string &f : fields) {
        text += " " + f;
    }
    return text;
}

// Nothing for a path that is missing, a folder or torn; a caller who must tell these apart has to
// look in `entries`.
std::optional<std::string> CrashState::File(const std::string &path) const
{
    const auto it = entries.find(path);
    if (it == entries.end() || it->second.folder || it->second.torn) {
        return std::nullopt;
    }
    if (it->second.stash.empty()) {
        return std::string();
    }
    return ReadBytes(std::string(syncrec::kStash) + "/" + it->second.stash);
}

std::vector<std::string> CrashState::List(const std::string &folder) const
{
    std::vector<std::string> names;
    // Pass the folder without a trailing slash. The map is sorted, so the paths with this prefix
    // stand together and the loop can stop at the first that lacks it.
    const std::string prefix = folder + "/";
    for (auto it = entries.lower_bound(prefix); it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        // Direct children only: for "/etc", the path "/etc/b" gives "b" while "/etc/b/c" is passed
        // over.
        if (it->first.find('/', prefix.size()) == std::string::npos) {
            names.push_back(it->first.substr(prefix.size()));
        }
    }
    return names;
}

std::string CrashState::Describe() const
{
    std::string text;
    for (const auto &[path, e] : entries) {
        text += "  " + path + (e.folder ? "/" : e.torn ? " (torn)" : e.stash.empty() ? " (empty)" : "") + "\n";
    }
    return text;
}

SyncRecording::SyncRecording(std::vector<SyncRoot> roots) : roots_(std::move(roots))
{
    Appliance::MakeDirs(syncrec::kStash);
    std::string rootsText;
    std::vector<syncrec::Root> recRoots;
    for (SyncRoot &root : roots_) {
        // The default is stored in roots_ itself, because Replay builds its own list of roots from
        // there.
        if (root.walk.empty()) {
            root.walk = root.path;
        }
        rootsText += root.path + "\t" + root.walk + "\t" + (root.mountPoint ? "1" : "0") + "\t" +
                     (root.noCache ? "1" : "0") + "\n";
        recRoots.push_back({root.path, root.walk, root.mountPoint, root.noCache});
    }
    Appliance::WriteFile(syncrec::kRoots, rootsText);
    // What the roots hold before the run is lasting.
    std::string manifest;
    for (std::size_t i = 0; i < recRoots.size(); ++i) {
        if (!syncrec::IsMounted(recRoots[i])) {
            manifest += std::to_string(i) + "\t-\n";
            continue;
        }
        std::string lines;
        syncrec::ManifestOf(&lines, recRoots[i].walk, ".", true, true);
        // Each line gets the root's number in front, the column ReadManifest groups by.
        for (std::size_t at = 0, nl; (nl = lines.find('\n', at)) != std::string::npos; at = nl + 1) {
            manifest += std::to_string(i) + "\t" + lines.substr(at, nl + 1 - at);
        }
    }
    Appliance::WriteFile(std::string(syncrec::kDir) + "/m-start", manifest);
    // The opening event, with the fields "*", "start" and "m-start". Replay takes the last field
    // as the manifest's name, so the contents at the start pass through the same code as a later
    // sync of everything.
    Appliance::WriteFile(syncrec::kLog, "B\t" + std::to_string(getpid()) + "\tstart\t*\tstart\tm-start\n");
    // Last, because from here on each program started loads the recorder, and by then the roots,
    // the first manifest and the log must be in place.
    Appliance::WriteFile(kPreloadList, std::string(syncrec::kLibrary) + "\n");
}

SyncRecording::~SyncRecording()
{
    Stop();
}

std::vector<std::string> SyncRecording::RunEnv()
{
    // AddressSanitizer refuses to start a program when another library is loaded ahead of its
    // runtime, as a preloaded one is. The option goes last so that it overrides an earlier setting
    // in ASAN_OPTIONS.
    std::string asan = "verify_asan_link_order=0";
    if (const char *options = std::getenv("ASAN_OPTIONS")) {
        asan = std::string(options) + ":" + asan;
    }
    return {"ASAN_OPTIONS=" + asan};
}

void SyncRecording::Stop()
{
    // The file is removed once per recording, so a destructor running after an explicit Stop does
    // not take away the list of a recording begun since. The log stays and can still be read.
    if (!stopped_) {
        unlink(kPreloadList);
        stopped_ = true;
    }
}

std::vector<SyncEvent> SyncRecording::Events() const
{
    std::vector<SyncEvent> events;
    for (const std::string &line : Lines(syncrec::kLog)) {
        std::vector<std::string> f = Split(line);
        // A line without a one-letter kind, a pid and a program is passed over; what follows those
        // three becomes the event's fields.
        if (f.size() < 3 || f[0].size() != 1) {
            continue;
        }
        SyncEvent e;
        e.kind = f[0][0];
        e.pid = std::atoi(f[1].c_str());
        e.program = f[2];
        e.fields.assign(f.begin() + 3, f.end());
        events.push_back(std::move(e));
    }
    return events;
}

// Counts the F and S events, those of an unmount included.
int SyncRecording::Syncs() const
{
    const std::vector<SyncEvent> events = Events();
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [](const SyncEvent &e) { return e.kind == 'F' || e.kind == 'S'; }));
}

namespace {

// The bytes of each root that keeps no cache, as of the event replayed, and
// how many times they changed (so that a reader can keep what it made of
// them until they change again).
struct Flash {
    // Empty for a root that does have a cache, or whose bytes were not there at the start.
    std::vector<std::optional<std::string>> bytes;
    std::vector<int> version;
};

// The models of the roots through the events of a run: `each` sees every
// event with the models after it, and whether it may have changed them; a
// write into a root that keeps no cache is seen twice, with its first half
// landed (`half`) and then whole.
void Replay(const std::vector<SyncEvent> &events, const std::vector<SyncRoot> &roots,
            const std::function<void(const SyncEvent &, const std::vector<RootModel> &, const Flash &, bool changed,
                                     bool half)> &each)
{
    std::vector<RootModel> models(roots.size());
    Flash flash{std::vector<std::optional<std::string>>(roots.size()), std::vector<int>(roots.size(), 0)};
    std::vector<syncrec::Root> recRoots;
    for (const SyncRoot &root : roots) {
        recRoots.push_back({root.path, root.walk, root.mountPoint, root.noCache});
    }
    const auto noCache = [&](int root) {
        return root >= 0 && root < static_cast<int>(roots.size()) && roots[root].noCache;
    };
    // Stops the replay, since the states built after such a change would not match what the file
    // held.
    const auto notFollowed = [&](const SyncEvent &e) {
        throw std::runtime_error("crash states: a file that keeps no cache was changed by a call the recorder does "
                                 "not follow: " +
                                 e.Text());
    };
    // A file system that was not mounted at the start holds, until the run
    // mounts it, what it holds then: nothing changes an unmounted one.
    for (const SyncEvent &e : events) {
        // A first pass over the whole log, before any event is replayed. These kinds name a
        // manifest of whole file systems in their last field, and `known` lets just the first one
        // that shows a root fill its model.
        if ((e.kind == 'B' || e.kind == 'S' || e.kind == 'M') && e.fields.size() >= 3) {
            for (const auto &[root, entries] : ReadManifest(e.fields.back())) {
                if (noCache(root) && e.kind == 'B' && !entries.empty()) {
                    flash.bytes[root] = ReadBytes(std::string(syncrec::kStash) + "/" + entries.front().stash);
                } else if (root >= 0 && root < static_cast<int>(models.size()) && !noCache(root) &&
                           !models[root].known) {
                    models[root].SyncAll(entries);
                }
            }
        }
    }
    for (const SyncEvent &e : events) {
        bool changed = false;
        if ((e.kind == 'B' || e.kind == 'S' || e.kind == 'M') && e.fields.size() >= 3) {
            for (const auto &[root, entries] : ReadManifest(e.fields.back())) {
                if (root >= 0 && root < static_cast<int>(models.size()) && !noCache(root)) {
                    models[root].SyncAll(entries);
                }
            }
            // Set even when the models come out the same; States drops the repeated state by its
            // key.
            changed = true;
        } else if (e.kind == 'F' && e.fields.size() >= 3) {
            const int root = std::atoi(e.fields[0].c_str());
            const auto manifest = ReadManifest(e.fields.back());
            if (root >= 0 && root < static_cast<int>(models.size()) && manifest.count(root)) {
                models[root].SyncOne(manifest.at(root));
            }
            changed = true;
        } else if (e.kind == 'W' && e.fields.size() >= 3) {
            const int root = std::atoi(e.fields[0].c_str());
            if (noCache(root)) {
                notFollowed(e);
            }
            if (root >= 0 && root < static_cast<int>(models.size())) {
                // Only the first write since the last sync counts as a change: the file is torn
                // from then on, and further writes leave it so.
                changed = models[root].dirty.insert(std::stoul(e.fields[2])).second;
            }
        } else if (e.kind == 'C' || e.kind == 'R' || e.kind == 'U') {
            // The fields are paths. The models stay as they are, because a change of names lasts
            // only once a sync records it; the check is for roots that keep no cache.
            for (const std::string &path : e.fields) {
                if (noCache(syncrec::RootOf(recRoots, path))) {
                    notFollowed(e);
                }
            }
        } else if (e.kind == 'X' && e.fields.size() >= 6) {
            // A cut in the middle of the write leaves its first half.
            const int root = std::atoi(e.fields[0].c_str());
            if (!noCache(root) || !flash.bytes[root]) {
                throw std::runtime_error("crash states: bytes landed in a file that keeps no cache and was not there "
                                         "at the start: " +
                                         e.Text());
            }
            const uint64_t offset = std::stoull(e.fields[3]);
            const std::string bytes = ReadBytes(std::string(syncrec::kDir) + "/" + e.fields.back());
            // Nine bytes at offset 100 first land as four, at 100 to 103, and then as all nine, at
            // 100 to 108. Each landing raises the version, so both states get their own stash
            // name.
            Land(&*flash.bytes[root], offset, bytes.substr(0, bytes.size() / 2));
            ++flash.version[root];
            each(e, models, flash, true, true);
            Land(&*flash.bytes[root], offset, bytes);
            ++flash.version[root];
            changed = true;
        }
        each(e, models, flash, changed, false);
    }
}

// Whether an 'F' event synced a folder.
bool IsFolderSync(const SyncEvent &e)
{
    // The synced object is the first entry of its root; without an entry the answer is false.
    const int root = std::atoi(e.fields[0].c_str());
    const auto manifest = ReadManifest(e.fields.back());
    const auto entries = manifest.find(root);
    return entries != manifest.end() && !entries->second.empty() && entries->second.front().folder;
}

} // namespace

std::vector<SyncEvent> SyncRecording::IdleSyncs() const
{
    std::vector<SyncEvent> idle;
    // Empty until the first event has passed, so that event has nothing to be compared with.
    std::vector<RootModel> before;
    Replay(Events(), roots_,
           [&](const SyncEvent &e, const std::vector<RootModel> &models, const Flash &, bool, bool half) {
               if (half) {
                   return;
               }
               // A sync of a file system the record does not follow ("-") tells
               // nothing; an unmount is no sync the program chose. A folder synced
               // with nothing changed in it may make last a removal that an earlier
               // run, stopped before its own sync, made there: the record, which
               // takes what the roots held at its start as lasting, cannot tell.
               const bool followed = e.fields.size() >= 3 && e.fields[0] != "-";
               const bool sync = e.kind == 'S' ? e.fields.size() >= 3 && e.fields[1] != "umount"
                                               : e.kind == 'F' && followed && !IsFolderSync(e);
               // `before` holds the models right after the preceding event. When a file is synced
               // twice with no write between, the second sync is idle if its manifest names the
               // same stash.
               if (sync && followed && !before.empty() && models == before) {
                   idle.push_back(e);
               }
               before = models;
           });
    return idle;
}

std::vector<CrashState> SyncRecording::States() const
{
    std::vector<CrashState> states;
    std::string lastKey;
    bool first = true;
    // The stash name of each root's bytes that keep no cache, and the
    // version of the bytes it holds.
    std::vector<std::pair<int, std::string>> stashed(roots_.size(), {-1, ""});
    Replay(Events(), roots_,
           [&](const SyncEvent &e, const std::vector<RootModel> &models, const Flash &flash, bool changed, bool half) {
               if (!changed) {
                   return;
               }
               CrashState state;
               state.point = first ? std::string("at the start") : (half ? "in the middle of " : "after ") + e.Text();
               for (std::size_t i = 0; i < models.size(); ++i) {
                   if (flash.bytes[i]) {
                       if (stashed[i].first != flash.version[i]) {
                           stashed[i] = {flash.version[i], StashBytes(*flash.bytes[i])};
                       }
                       state.entries[roots_[i].path] = {.folder = false, .torn = false, .stash = stashed[i].second};
                   } else if (models[i].known) {
                       models[i].Build(roots_[i].path, models[i].rootIno, 0, &state);
                   }
               }
               std::string key = Key(state);
               // Compared with the last state kept, not with all: contents that come back after a
               // different state are listed again, with their own point.
               if (first || key != lastKey) {
                   states.push_back(std::move(state));
                   lastKey = std::move(key);
               }
               first = false;
           });
    return states;
}

// An empty answer from `check` means the state is acceptable; any other text becomes a failure,
// with the point of the cut and the listing of the state.
std::vector<std::string> SyncRecording::Check(const std::function<std::string(const CrashState &)> &check) const
{
    std::vector<std::string> failures;
    for (const CrashState &state : States()) {
        const std::string why = check(state);
        if (!why.empty()) {
            failures.push_back("a power cut " + state.point + ": " + why + "\n" + state.Describe());
        }
    }
    return failures;
}

} // namespace vexasim
