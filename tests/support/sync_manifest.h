// What the sync recorder (sync_recorder_preload.cpp) and the crash-state
// check (crash_states.h) share: where the record lives, the file systems it
// follows, and the manifest of a file system taken at a sync, with the
// bytes of each file kept aside so that any later state can be rebuilt.
//
// Only system calls and the C library: the recorder runs inside every
// program of the appliance, which must not see it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vexasim::syncrec {

inline constexpr const char *kDir = "/.vexasim/sync";
// Present while a run is recorded: the recorder of a program started
// without it stays idle.
inline constexpr const char *kLog = "/.vexasim/sync/log";
inline constexpr const char *kRoots = "/.vexasim/sync/roots";
inline constexpr const char *kStash = "/.vexasim/sync/stash";
inline constexpr const char *kLibrary = "/.vexasim/lib/sync_recorder.so";

// A file system the record follows: the path the programs reach it by, the
// folder that holds its files (another one for a volume bound there), and
// whether it is only there while mounted (the boot partition). A root that
// keeps no cache is one file, a flash chip's image: each write to it lasts
// as it is made, and is recorded with its bytes ("X").
struct Root {
    std::string path;
    std::string walk;
    bool mountPoint = false;
    bool noCache = false;
};

inline std::vector<Root> ReadRoots()
{
    std::vector<Root> roots;
    FILE *file = std::fopen(kRoots, "re");
    if (!file) {
        return roots;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), file)) {
        line[std::strcspn(line, "\n")] = '\0';
        char *walk = std::strchr(line, '\t');
        char *mounted = walk ? std::strchr(walk + 1, '\t') : nullptr;
        char *noCache = mounted ? std::strchr(mounted + 1, '\t') : nullptr;
        if (!walk || !mounted || !noCache) {
            continue;
        }
        *walk++ = '\0';
        *mounted++ = '\0';
        *noCache++ = '\0';
        roots.push_back({line, walk, std::strcmp(mounted, "1") == 0, std::strcmp(noCache, "1") == 0});
    }
    std::fclose(file);
    return roots;
}

// Whether path lies on the appliance's own file system, not on one mounted
// in it (/tmp, /proc, a volume): a path not there yet, by its folder.
inline bool OnRootFileSystem(const std::string &path)
{
    struct stat top, st;
    if (stat("/", &top) != 0) {
        return true;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (lstat(path.c_str(), &st) != 0 && stat(folder.empty() ? "/" : folder.c_str(), &st) != 0) {
        return true;
    }
    return st.st_dev == top.st_dev;
}

// The root that holds path (absolute), or -1. The root "/" (the appliance's
// own file system) holds every path on that file system that no other root
// holds.
inline int RootOf(const std::vector<Root> &roots, const std::string &path)
{
    int best = -1;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string &r = roots[i].path;
        const bool inside = r == "/" ? !path.empty() && path[0] == '/'
                                     : path == r || (path.size() > r.size() && path.compare(0, r.size(), r) == 0 &&
                                                     path[r.size()] == '/');
        if (inside && (best < 0 || r.size() > roots[best].path.size())) {
            best = static_cast<int>(i);
        }
    }
    if (best >= 0 && roots[best].path == "/" && !OnRootFileSystem(path)) {
        return -1;
    }
    return best;
}

inline bool IsMounted(const Root &root)
{
    if (!root.mountPoint) {
        return true;
    }
    struct stat self, parent;
    const std::string up = root.walk.substr(0, root.walk.rfind('/'));
    return stat(root.walk.c_str(), &self) == 0 && stat(up.empty() ? "/" : up.c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// The bytes of a file as they are now, kept under a name of their inode,
// size and modification time: a file unchanged since it was kept is not
// copied again. "" when it cannot be read.
inline std::string Stash(const std::string &path, const struct stat &st)
{
    char name[128];
    std::snprintf(name, sizeof(name), "%lu-%lld-%lld.%ld", static_cast<unsigned long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    const std::string kept = std::string(kStash) + "/" + name;
    if (access(kept.c_str(), F_OK) == 0) {
        return name;
    }
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return "";
    }
    const std::string part = kept + ".part";
    const int out = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    while (ok) {
        const ssize_t got = sendfile(out, in, nullptr, 1 << 20);
        ok = got >= 0;
        if (got <= 0) {
            break;
        }
    }
    close(in);
    if (out >= 0) {
        close(out);
    }
    if (!ok || rename(part.c_str(), kept.c_str()) != 0) {
        unlink(part.c_str());
        return "";
    }
    return name;
}

// One line of a manifest: "f|d <tab> inode <tab> path in the root <tab>
// kept bytes" (the path of the root itself is ".").
inline void ManifestLine(std::string *out, const std::string &rel, const struct stat &st, const std::string &full)
{
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) {
        return;
    }
    *out += folder ? "d\t" : "f\t";
    *out += std::to_string(st.st_ino) + "\t" + rel + "\t" + (folder ? "" : Stash(full, st)) + "\n";
}

// The path of `rel` in the folder `walk` (rel "." is the folder itself).
inline std::string FullPath(const std::string &walk, const std::string &rel)
{
    return rel == "." ? walk : walk == "/" ? "/" + rel : walk + "/" + rel;
}

// The folder and, with children, what it holds (one level, or all below).
// The walk stays on the folder's file system (a file system mounted inside
// it is another one) and leaves out the recorder's own folder.
inline void ManifestOf(std::string *out, const std::string &walk, const std::string &rel, bool deep, bool children)
{
    const std::string full = FullPath(walk, rel);
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) {
        return;
    }
    ManifestLine(out, rel, st, full);
    if (!S_ISDIR(st.st_mode) || !children) {
        return;
    }
    DIR *dir = opendir(full.c_str());
    if (!dir) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    closedir(dir);
    for (const std::string &name : names) {
        const std::string childRel = rel == "." ? name : rel + "/" + name;
        const std::string childFull = FullPath(walk, childRel);
        struct stat child;
        if (childFull == "/.vexasim" || lstat(childFull.c_str(), &child) != 0 || child.st_dev != st.st_dev) {
            continue;
        }
        ManifestOf(out, walk, childRel, deep, deep);
    }
}

// The path of `path` (under root.path) inside root.walk, relative: ".".
inline std::string RelativeIn(const Root &root, const std::string &path)
{
    if (root.path == "/") {
        return path == "/" ? std::string(".") : path.substr(1);
    }
    return path.size() == root.path.size() ? std::string(".") : path.substr(root.path.size() + 1);
}

} // namespace vexasim::syncrec
