// The doubles of the closed libraries, placed in the simulated appliance.
#include "closedlib_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "double_io.h"
#include "vexa/closed_libs.h"
#include "vexasim.h"

#if !defined(VEXASIM_HA_HOST_PATH) || !defined(VEXASIM_HA_NO_INIT_HOST_PATH) ||                                        \
    !defined(VEXASIM_HA_INIT_ONLY_HOST_PATH) || !defined(VEXASIM_FLASHCACHE_HOST_PATH)
#error "the built doubles' paths must be given"
#endif

namespace vexasim::closedlib {

namespace {

// A path that cannot be opened gives an empty string instead of an error here. Install reports it
// later, so only a test that needs that library fails.
std::string ReadHostFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Read before any appliance is entered: inside one this machine's build
// folder is out of reach.
const std::string kHaFull = ReadHostFile(VEXASIM_HA_HOST_PATH);
const std::string kHaNoInit = ReadHostFile(VEXASIM_HA_NO_INIT_HOST_PATH);
const std::string kHaInitOnly = ReadHostFile(VEXASIM_HA_INIT_ONLY_HOST_PATH);
const std::string kFlashCache = ReadHostFile(VEXASIM_FLASHCACHE_HOST_PATH);

void Check(bool ok, const std::string &what)
{
    if (!ok) {
        throw std::runtime_error("closed-library double: " + what);
    }
}

// Places a double as a new file, with the folders it needs. Empty bytes mean that the host file
// could not be read at program start.
void Install(const std::string &bytes, const std::string &path)
{
    Check(!bytes.empty(), "not built: " + path);
    Appliance::MakeDirs(path.substr(0, path.rfind('/')));
    // Unlinking first gives the new bytes a file of their own, so a program that still has the old
    // library mapped does not see its pages change. The result is ignored because there may be
    // nothing at the path yet.
    unlink(path.c_str());
    Appliance::WriteFile(path, bytes, 0755);
    // The doubles open their log for appending, which creates the file but not its folder.
    Appliance::MakeDirs(kDir);
}

// The appliance's "/usr/lib" is a link to this machine's read-only folder:
// it becomes a folder of links to the same entries, so that a library can
// be placed beside them.
void MakeLibFolderWritable()
{
    struct stat st;
    // lstat looks at the link itself, not at what it leads to. After the first conversion
    // "/usr/lib" is a real folder, so a repeated install returns here.
    if (lstat("/usr/lib", &st) != 0 || !S_ISLNK(st.st_mode)) {
        return;
    }
    char target[4096];
    // The target must be read before the link is removed. readlink writes no terminator, so one
    // byte is held back for it.
    const ssize_t n = readlink("/usr/lib", target, sizeof(target) - 1);
    Check(n > 0, "readlink /usr/lib");
    target[n] = '\0';
    Check(unlink("/usr/lib") == 0, "unlink /usr/lib");
    Check(mkdir("/usr/lib", 0755) == 0, "mkdir /usr/lib");
    DIR *dir = opendir(target);
    Check(dir != nullptr, std::string("opendir ") + target);
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            Check(symlink((std::string(target) + "/" + name).c_str(), ("/usr/lib/" + name).c_str()) == 0,
                  "link /usr/lib/" + name);
        }
    }
    closedir(dir);
}

// Appends instead of rewriting: Answer reads the whole file and keeps the last match, so a later
// value wins. A line is split at its first "=", so a key cannot contain one.
void SetAnswer(const char *szLibrary, const std::string &key, const std::string &value)
{
    Appliance::MakeDirs(kDir);
    std::ofstream out(std::string(kDir) + "/" + szLibrary + ".answers", std::ios::app);
    out << key << '=' << value << '\n';
}

// Turns each log line back into a call. "HAGetHeartbeatIF", "16", "nice=0" and "ioprio=0", joined
// by tabs, become the name, one argument and the two priorities. Without a log file the list is
// empty.
std::vector<LibraryCall> Calls(const char *szLibrary)
{
    std::vector<LibraryCall> calls;
    std::ifstream in(std::string(kDir) + "/" + szLibrary + ".calls");
    std::string line;
    while (std::getline(in, line)) {
        LibraryCall call;
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, call.name, '\t');
        while (std::getline(fields, field, '\t')) {
            // rfind with position 0 matches only at the start of the field, so it serves as a
            // prefix test.
            if (field.rfind("nice=", 0) == 0) {
                call.nice = std::stoi(field.substr(5));
            } else if (field.rfind("ioprio=", 0) == 0) {
                call.ioprio = std::stol(field.substr(7));
            } else {
                call.args.push_back(field);
            }
        }
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::string> Names(const std::vector<LibraryCall> &calls)
{
    std::vector<std::string> names;
    for (const LibraryCall &call : calls) {
        names.push_back(call.name);
    }
    return names;
}

} // namespace

void InstallHaLibrary(HaVariant variant)
{
    const std::string &bytes = variant == HaVariant::Full             ? kHaFull
                               : variant == HaVariant::WithoutEnvInit ? kHaNoInit
                                                                      : kHaInitOnly;
    Install(bytes, kHaLibraryPath);
}

void InstallFlashCacheLibrary()
{
    // Has to come before the install, since nothing can be added while "/usr/lib" still leads to
    // the read-only folder.
    MakeLibFolderWritable();
    Install(kFlashCache, kFlashCacheLibraryPath);
}

void SetHaAnswer(const std::string &key, const std::string &value)
{
    // The name has to equal kLib in the double, because both sides build the paths of the answer
    // and call files from it.
    SetAnswer("vexaha", key, value);
}

void SetFlashCacheAnswer(const std::string &key, const std::string &value)
{
    SetAnswer("vexaflashcache", key, value);
}

std::vector<LibraryCall> HaCalls()
{
    return Calls("vexaha");
}

std::vector<LibraryCall> FlashCacheCalls()
{
    return Calls("vexaflashcache");
}

std::vector<std::string> HaCallNames()
{
    return Names(HaCalls());
}

std::vector<std::string> FlashCacheCallNames()
{
    return Names(FlashCacheCalls());
}

// Removes the logs alone; scripted answers stay in force. The doubles open the log anew for each
// call, so the next call starts a new file.
void ClearCalls()
{
    for (const char *lib : {"vexaha", "vexaflashcache"}) {
        unlink((std::string(kDir) + "/" + lib + ".calls").c_str());
    }
}

// Compares the end of each line, where the kernel prints the mapped file's path.
// "/lib/libvexaflashcache.so" therefore also matches a mapping shown under "/usr/lib". A mapped
// file that has since been unlinked is shown with " (deleted)" after its path and does not match.
bool IsMapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace vexasim::closedlib
