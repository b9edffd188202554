/*
 * Builds a throwaway appliance that the current process moves into, so code under test sees its
 * own root, /proc, syslog, host name and network. The constructor saves the present namespaces and
 * working folder, unshares new ones, fills a tmpfs root and changes root into it; the destructor
 * walks the same path back. The file helpers, fakes and process runner work on plain absolute
 * paths, so they act on the appliance just while the process is inside it. Fakes get their script
 * from small files under /.vexasim/fakes, and their recorded calls are read back from one log.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/mount.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "escape.h"
#include "standard_tools.h"
#include "syslog_capture.h"
#include "vexasim.h"

#ifndef VEXASIM_FAKE_HOST_PATH
#error "VEXASIM_FAKE_HOST_PATH must name the built recording fake"
#endif
#ifndef VEXASIM_PS_HOST_PATH
#error "VEXASIM_PS_HOST_PATH must name the built process lister"
#endif

namespace vexasim {
namespace {

// Reads errno, so it must follow the failing call with nothing in between that could change it.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("simulated appliance: " + what + ": " + std::strerror(errno));
}

void Check(bool ok, const std::string &what)
{
    if (!ok) {
        Fail(what);
    }
}

// A failure while leaving would keep this process inside a half-torn
// appliance, where every later test would run against the wrong files.
[[noreturn]] void Abort(const char *what)
{
    std::fprintf(stderr, "simulated appliance: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

// The chmod is needed because mkdir applies the umask: with umask 022, a request for 01777 would
// otherwise yield 01755 and /tmp would not be writable for everyone. A folder that exists already
// is accepted and gets the given mode too.
void MkDir(const std::string &path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) < 0 && errno != EEXIST) {
        Fail("mkdir " + path);
    }
    chmod(path.c_str(), mode);
}

void Symlink(const std::string &target, const std::string &path)
{
    Check(symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
}

// Takes two mounts because the kernel ignores the read-only flag while it creates a bind; it takes
// effect through the remount that follows. The target must exist beforehand.
void BindReadOnly(const std::string &source, const std::string &target)
{
    Check(mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0, "bind " + source);
    Check(mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | MS_REC, nullptr) == 0,
          "remount read-only " + target);
}

// A file of this machine copied into the appliance with the given mode; a
// missing source is left out.
void CopyWithMode(const std::string &from, const std::string &to, mode_t mode)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        return;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    // Set after writing, so the umask that shaped the newly created file has no effect on the
    // final mode.
    chmod(to.c_str(), mode);
}

// A folder that cannot be opened counts as empty, so callers simply loop zero times. The order is
// whatever readdir gives; nothing is sorted.
std::vector<std::string> DirEntries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) {
        return names;
    }
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// A real folder whose entries are links to those of a folder of this
// machine: programs stay reachable, and any one of them can be replaced by a
// fake without touching the machine.
void LinkFolder(const std::string &hostDir, const std::string &viaDir, const std::string &target)
{
    // Two names for one folder are needed: hostDir is read now, before the change of root, while
    // viaDir is where the same folder will be seen from inside. The links therefore resolve
    // properly once the process has entered the appliance.
    MkDir(target, 0755);
    for (const std::string &name : DirEntries(hostDir)) {
        Symlink(viaDir + "/" + name, target + "/" + name);
    }
}

std::string Flatten(const std::string &path)
{
    return FakeKey(path);
}

// Gives "/etc" for "/etc/hosts", and "/" both for "/hosts" and for a name without any slash.
std::string Dirname(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Binds `source` over `target` without following `target` when it is a
// link: "/proc/mounts" is one, and following it would reach only the
// binding process's own entry.
void BindOverNoFollow(const std::string &source, const std::string &target)
{
    // Makes a detached copy of the source mount, which move_mount then attaches. Without
    // MOVE_MOUNT_T_SYMLINKS in its flags, move_mount leaves a link at the end of the target path
    // unfollowed, which plain mount() cannot do.
    const int tree =
        static_cast<int>(syscall(SYS_open_tree, AT_FDCWD, source.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
    Check(tree >= 0, "open_tree " + source);
    const long rc = syscall(SYS_move_mount, tree, "", AT_FDCWD, target.c_str(), MOVE_MOUNT_F_EMPTY_PATH);
    // close() may overwrite errno, and Check reports errno, so the value from move_mount is kept
    // across it.
    const int saved = errno;
    close(tree);
    errno = saved;
    Check(rc == 0, "move_mount over " + target);
}

void BringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    // The current flags are read first so that IFF_UP is added to them instead of replacing them.
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ioctl(fd, SIOCSIFFLAGS, &ifr);
    }
    close(fd);
}

// Paired by index with kNsNames: entry i there names the file under /proc/self/ns, entry i here is
// the type setns expects for it. A namespace added here must also be added to the unshare call in
// Enter, to both array sizes and to the loops that count to 4.
constexpr int kNsTypes[4] = {CLONE_NEWNS, CLONE_NEWIPC, CLONE_NEWUTS, CLONE_NEWNET};
constexpr const char *kNsNames[4] = {"mnt", "ipc", "uts", "net"};

} // namespace

// A file can be bound only over an existing non-folder, so an empty file is created first as the
// mount point. Throws if either step fails.
void BindProgram(const std::string &hostPath, const std::string &target)
{
    const int fd = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0755);
    Check(fd >= 0, "create " + target);
    close(fd);
    BindReadOnly(hostPath, target);
}

// C++ runs no destructor for an object whose constructor throws, so a half-finished Enter has to
// be undone here before the error is passed on.
Appliance::Appliance()
{
    try {
        Enter();
    } catch (...) {
        Leave();
        throw;
    }
}

Appliance::~Appliance()
{
    Leave();
}

// The order matters throughout: the way back is saved first, then the namespaces are split, the
// root is filled from the machine's own paths, and the change of root comes last because those
// paths are out of reach afterwards.
void Appliance::Enter()
{
    char templ[] = "/tmp/vexasim.XXXXXX";
    Check(mkdtemp(templ) != nullptr, "mkdtemp");
    hostRoot_ = templ;

    for (int i = 0; i < 4; ++i) {
        // Must be opened before unshare, since afterwards /proc/self/ns names the new namespaces.
        // Close-on-exec keeps these handles out of programs started by Run.
        savedNs_[i] = open((std::string("/proc/self/ns/") + kNsNames[i]).c_str(), O_RDONLY | O_CLOEXEC);
        Check(savedNs_[i] >= 0, std::string("open namespace ") + kNsNames[i]);
    }
    // Held as a descriptor and not as a path, so Leave can return to it whatever the root is by
    // then.
    savedCwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(savedCwd_ >= 0, "open working folder");

    Check(unshare(CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWNET) == 0, "unshare");
    // Nothing mounted from here on may reach this machine's namespace.
    Check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "make mounts private");
    // Changes the name in the new UTS namespace, so the machine keeps its own. The 8 is the length
    // of the name and has to change with it.
    sethostname("vexa-sim", 8);
    BringLoopbackUp();

    BuildRoot();

    // Created while the root is still the machine's, hence the full path through hostRoot_; it is
    // started further down, after the change of root.
    syslog_ = std::make_unique<SyslogCapture>(hostRoot_ + "/dev/log");

    // glibc keeps its log socket across a change of root: drop it, so that
    // the next line goes to the appliance's /dev/log.
    closelog();
    // chroot does not move the working folder, so the process steps into the new root first and
    // then to its "/"; otherwise relative paths could still start outside the appliance.
    Check(chdir(hostRoot_.c_str()) == 0, "chdir root");
    Check(chroot(".") == 0, "chroot");
    Check(chdir("/") == 0, "chdir /");
    syslog_->Start();
}

// Runs before the change of root, so every path it creates is prefixed with r, while link targets
// are written as they will read from inside. Mounting the tmpfs first keeps all that follows off
// the machine's disk.
void Appliance::BuildRoot()
{
    const std::string &r = hostRoot_;
    Check(mount("vexasim", r.c_str(), "tmpfs", 0, "mode=0755") == 0, "mount root tmpfs");

    for (const char *dir : {"/.vexasim",
                            "/.vexasim/bin",
                            "/.vexasim/build",
                            "/.vexasim/fakes",
                            "/.vexasim/proc",
                            "/.vexasim/shadow",
                            "/.vexasim/host",
                            "/.vexasim/host/usr",
                            "/.vexasim/realproc",
                            "/usr",
                            "/etc",
                            "/etc.defaults",
                            "/dev",
                            "/proc",
                            "/sys",
                            "/var",
                            "/var/log",
                            "/var/run",
                            "/run",
                            "/root",
                            "/volume1",
                            "/mnt"}) {
        MkDir(r + dir, 0755);
    }
    MkDir(r + "/tmp", 01777);

    // This machine's /usr, read-only; /bin, /sbin, /usr/bin and /usr/sbin are
    // real folders of links into it, so a fake can stand at any of their
    // paths (Debian's own /bin and /sbin are links into /usr).
    BindReadOnly("/usr", r + "/.vexasim/host/usr");
    // These become real folders whose entries can be replaced one by one. Everything else in /usr,
    // such as share, becomes a single link to the read-only copy.
    const std::set<std::string> realUsrDirs = {"bin", "sbin", "local", "libexec"};
    for (const std::string &name : DirEntries("/usr")) {
        if (realUsrDirs.count(name)) {
            LinkFolder("/usr/" + name, "/.vexasim/host/usr/" + name, r + "/usr/" + name);
        } else {
            Symlink("/.vexasim/host/usr/" + name, r + "/usr/" + name);
        }
    }
    LinkFolder("/usr/bin", "/.vexasim/host/usr/bin", r + "/bin");
    LinkFolder("/usr/sbin", "/.vexasim/host/usr/sbin", r + "/sbin");
    // Both calls find the program folders filled, but the library links, the /etc files, the
    // devices and /proc are not there yet, so nothing run at this point can count on them.
    InstallStandardTools(r);
    RunRootSteps(r);
    for (const char *lib : {"lib", "lib32", "lib64", "libx32"}) {
        struct stat st;
        if (lstat((std::string("/usr/") + lib).c_str(), &st) == 0) {
            // The relative target makes /lib lead to usr/lib inside the appliance. Names the
            // machine's /usr lacks are skipped, so no dangling link is left.
            Symlink(std::string("usr/") + lib, r + "/" + lib);
        }
    }

    // The few files of this machine's /etc that its programs need to start.
    for (const char *file : {"passwd", "group", "nsswitch.conf", "ld.so.cache", "ld.so.conf", "hosts"}) {
        CopyWithMode(std::string("/etc/") + file, r + "/etc/" + file, 0644);
    }
    MkDir(r + "/etc/alternatives", 0755);
    for (const std::string &name : DirEntries("/etc/alternatives")) {
        char target[4096];
        // readlink adds no terminator, so one byte of the buffer is held back for it. The link
        // text is copied unresolved: a target such as /usr/bin/x then leads to the appliance's
        // entry of that name, where a fake may stand.
        const ssize_t n = readlink(("/etc/alternatives/" + name).c_str(), target, sizeof(target) - 1);
        if (n > 0) {
            target[n] = '\0';
            Symlink(target, r + "/etc/alternatives/" + name);
        }
    }

    // The machine's device nodes are bound over empty files, which avoids creating nodes with
    // mknod.
    for (const char *dev : {"null", "zero", "full", "random", "urandom", "tty"}) {
        const std::string target = r + "/dev/" + dev;
        const int fd = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        Check(fd >= 0, "create " + target);
        close(fd);
        Check(mount((std::string("/dev/") + dev).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0,
              std::string("bind /dev/") + dev);
    }
    MkDir(r + "/dev/shm", 01777);
    Symlink("/proc/self/fd", r + "/dev/fd");
    Symlink("/proc/self/fd/0", r + "/dev/stdin");
    Symlink("/proc/self/fd/1", r + "/dev/stdout");
    Symlink("/proc/self/fd/2", r + "/dev/stderr");

    // The kernel's own /proc (so /proc/self and /proc/net stay real), and a
    // second view of it that the fixture folders link into.
    Check(mount("proc", (r + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0, "mount proc");
    Check(mount("proc", (r + "/.vexasim/realproc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0,
          "mount second proc");

    BindProgram(VEXASIM_FAKE_HOST_PATH, r + kFakeBinary);
    BindProgram(VEXASIM_PS_HOST_PATH, r + kProcessListerBinary);
}

// Also runs after a constructor that failed at any point, so each part is undone only if it was
// set up, and descriptors are reset to -1 once used. Failure to get back ends the process instead
// of throwing.
void Appliance::Leave()
{
    if (syslog_) {
        syslog_->Stop();
    }
    // Drops the connection to the appliance's /dev/log, so that the next syslog line opens the
    // machine's own.
    closelog();
    for (int i = 0; i < 4; ++i) {
        if (savedNs_[i] >= 0) {
            // A thread that a test joined can still hold the shared folder
            // state for a moment after join returns (the kernel wakes the
            // joiner before the thread lets go of it), and joining a mount
            // namespace needs it unshared: retry briefly on that one error.
            int rc;
            // At most 2000 tries 500 microseconds apart, so about one second of waiting before
            // giving up. The mount namespace comes first; joining it also resets the root and
            // working folder to that namespace's root, which is what undoes the chroot.
            for (int tries = 0; (rc = setns(savedNs_[i], kNsTypes[i])) < 0 && errno == EINVAL && tries < 2000;
                 ++tries) {
                usleep(500);
            }
            if (rc < 0) {
                Abort("setns back");
            }
            close(savedNs_[i]);
            savedNs_[i] = -1;
        }
    }
    if (savedCwd_ >= 0) {
        // Needed because joining the mount namespace left the process at "/"; relative paths used
        // after the test depend on this.
        if (fchdir(savedCwd_) < 0) {
            Abort("fchdir back");
        }
        close(savedCwd_);
        savedCwd_ = -1;
    }
    syslog_.reset();
    // Empty when mkdtemp itself failed, in which case there is no folder to remove.
    if (hostRoot_.empty()) {
        return;
    }
    // The tmpfs was mounted in the appliance's namespace only: here the
    // folder is empty.
    rmdir(hostRoot_.c_str());
}

// Creates missing parent folders, then truncates an existing file in place instead of replacing
// it. SetProcFile relies on that: a fixture already bound over a kernel file shows new content
// without a second mount. The final chmod makes the mode exact whatever the umask.
void Appliance::WriteFile(const std::string &path, const std::string &content, mode_t mode)
{
    MakeDirs(Dirname(path));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        Fail("write " + path);
    }
    out << content;
    out.close();
    Check(chmod(path.c_str(), mode) == 0, "chmod " + path);
}

std::string Appliance::ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("read " + path);
    }
    // One read into a block of the file's size where it has one (the
    // updater and the system images are tens of megabytes), the stream
    // copied otherwise (a kernel file says 0 or 4096).
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && path.rfind("/proc/", 0) != 0) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        // The peek confirms that the file really ended at the size stat gave. If it shrank or grew
        // meanwhile, the block is dropped and the whole file is read again as a stream.
        if (in.read(bytes.data(), st.st_size) && in.peek() == std::char_traits<char>::eof()) {
            return bytes;
        }
        // A short read leaves the fail bit set, and seekg does nothing on a failed stream, so
        // clearing must come first.
        in.clear();
        in.seekg(0);
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Uses lstat, so a link counts as existing even when its target does not.
bool Appliance::Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Works through the path one part at a time: "/a//b/" creates "/a" and then "/a/b". The result is
// taken from the root even if the path has no leading slash. Existing folders keep their mode, and
// new ones are subject to the umask.
void Appliance::MakeDirs(const std::string &path, mode_t mode)
{
    std::string sofar;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty()) {
            continue;
        }
        sofar += "/" + part;
        if (mkdir(sofar.c_str(), mode) < 0 && errno != EEXIST) {
            Fail("mkdir " + sofar);
        }
    }
}

// Replaces a /proc folder by a writable one full of links to the real entries, so single names can
// then be added or removed. The links are made once, so kernel entries that appear later do not
// show up. A folder already done is left alone, which keeps earlier changes to it.
void Appliance::ShadowProcDir(const std::string &dir)
{
    for (const std::string &done : shadowedDirs_) {
        if (done == dir) {
            return;
        }
    }
    // For "/proc/sys/kernel" this leaves "/sys/kernel", which is looked up in the second proc
    // mount. That mount stays uncovered by the bind below; links back into /proc itself would lead
    // to the shadow again.
    const std::string rel = dir.substr(std::strlen("/proc"));
    const std::string shadow = std::string("/.vexasim/shadow/") + Flatten(dir);
    MkDir(shadow, 0755);
    for (const std::string &name : DirEntries(std::string("/.vexasim/realproc") + rel)) {
        Symlink(std::string("/.vexasim/realproc") + rel + "/" + name, shadow + "/" + name);
    }
    Check(mount(shadow.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0, "bind shadow over " + dir);
    shadowedDirs_.push_back(dir);
}

// Chooses between two methods. A file the kernel has is covered by a fixture file, leaving its
// folder live; a file it lacks needs the folder shadowed, since nothing can be created in procfs.
// Once a folder is shadowed, all its files take the second way.
void Appliance::SetProcFile(const std::string &path, const std::string &content)
{
    if (path.rfind("/proc/", 0) != 0) {
        throw std::invalid_argument("SetProcFile: not under /proc: " + path);
    }
    const std::string dir = Dirname(path);
    bool shadowed = false;
    for (const std::string &done : shadowedDirs_) {
        shadowed = shadowed || done == dir;
    }
    struct stat st;
    if (!shadowed && lstat(path.c_str(), &st) == 0) {
        // A file the kernel has: a fixture file bound over it.
        const std::string fixture = std::string("/.vexasim/proc/") + Flatten(path);
        // Checked before writing, because WriteFile creates the fixture. A fixture that was there
        // already is taken as bound, so repeated calls do not stack mounts.
        const bool bound = Exists(fixture);
        WriteFile(fixture, content);
        if (!bound) {
            BindOverNoFollow(fixture, path);
        }
        return;
    }
    // A file the kernel lacks: the folder becomes a fixture folder that
    // links to the real entries.
    if (!Exists(dir)) {
        throw std::invalid_argument("SetProcFile: no such kernel folder: " + dir);
    }
    ShadowProcDir(dir);
    // The name may be a link to the real kernel file, and writing through it would reach the
    // kernel. Removing it first makes WriteFile create a plain file in the shadow folder.
    unlink(path.c_str());
    WriteFile(path, content);
}

// procfs does not allow unlink, so the folder is shadowed first and just the link or fixture in it
// is removed. A name that is already absent is fine.
void Appliance::RemoveProcFile(const std::string &path)
{
    ShadowProcDir(Dirname(path));
    Check(unlink(path.c_str()) == 0 || errno == ENOENT, "unlink " + path);
}

// Writes the spec as one file per value in a folder keyed by the fake's path, then puts the
// program itself in place. Installing again over the same path overwrites the script; the
// "responses" and "rules" files hold the current counts, so higher-numbered files from a longer
// earlier script fall outside them.
void Appliance::InstallFake(const std::string &path, const FakeSpec &spec)
{
    const std::string dir = std::string("/.vexasim/fakes/") + FakeKey(path);
    MakeDirs(dir);
    // Removed so that a reinstalled fake does not carry over the count from its previous script.
    unlink((dir + "/count").c_str());
    WriteFile(dir + "/responses", std::to_string(spec.responses.size()));
    for (std::size_t i = 0; i < spec.responses.size(); ++i) {
        const std::string base = dir + "/r" + std::to_string(i);
        WriteFile(base + ".status", std::to_string(spec.responses[i].status));
        WriteFile(base + ".out", spec.responses[i].out);
        WriteFile(base + ".err", spec.responses[i].err);
    }
    WriteFile(dir + "/rules", std::to_string(spec.rules.size()));
    for (std::size_t i = 0; i < spec.rules.size(); ++i) {
        const std::string base = dir + "/rule" + std::to_string(i);
        std::string words;
        for (const std::string &word : spec.rules[i].words) {
            words += EscapeField(word) + "\n";
        }
        WriteFile(base + ".words", words);
        WriteFile(base + ".status", std::to_string(spec.rules[i].response.status));
        WriteFile(base + ".out", spec.rules[i].response.out);
        WriteFile(base + ".err", spec.rules[i].response.err);
    }
    std::string names;
    for (const std::string &name : spec.recordEnv) {
        names += name + "\n";
    }
    WriteFile(dir + "/env", names);
    // The presence of this file carries the setting, so an old one has to go before the empty file
    // is created on request.
    unlink((dir + "/stdin").c_str());
    if (spec.recordStdin) {
        WriteFile(dir + "/stdin", "");
    }

    // A copy, not a link: the fake finds its script by its own path.
    MakeDirs(Dirname(path));
    // The path is often a link into the read-only copy of /usr. Opening it for writing would
    // follow the link and fail, so the link itself is replaced.
    unlink(path.c_str());
    CopyWithMode(kFakeBinary, path, 0755);
    // CopyWithMode silently skips a source it cannot open, so the result is checked here.
    Check(Exists(path), "install fake " + path);
}

// The interpreter line is added here, so the body should start with the first command. Unlinking
// first replaces a link to a real program instead of writing through it.
void Appliance::InstallScript(const std::string &path, const std::string &body)
{
    unlink(path.c_str());
    WriteFile(path, "#!/bin/sh\n" + body, 0755);
}

// A "C" line starts a call with its path and arguments; the "E" and "I" lines after it add
// environment and input to that call. So "C", "/bin/x", "-a" separated by tabs gives a call to
// /bin/x with the one argument -a. An empty path selects all calls, and a log that cannot be
// opened gives none.
std::vector<FakeCall> Appliance::Calls(const std::string &path) const
{
    std::vector<FakeCall> calls;
    std::ifstream in(kCallLog);
    bool keep = false;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f = SplitTabs(line);
        if (f.empty()) {
            continue;
        }
        if (f[0] == "C" && f.size() >= 2) {
            // Stays in force until the next "C" line, so the detail lines of a call that was
            // filtered out are skipped with it.
            keep = path.empty() || f[1] == path;
            if (keep) {
                calls.push_back(FakeCall{f[1], std::vector<std::string>(f.begin() + 2, f.end()), {}, {}});
            }
        } else if (keep && !calls.empty() && f[0] == "E" && f.size() >= 3) {
            // An empty field leaves the variable out of the map. Otherwise the first character is
            // a marker and is cut off, so a field of just the marker records a variable with an
            // empty value.
            if (!f[2].empty()) {
                calls.back().env[f[1]] = f[2].substr(1);
            }
        } else if (keep && !calls.empty() && f[0] == "I" && f.size() >= 2) {
            calls.back().stdinText = f[1];
        }
    }
    return calls;
}

std::vector<LogLine> Appliance::LogLines() const
{
    return syslog_ ? syslog_->Lines() : std::vector<LogLine>{};
}

bool Appliance::Logged(const std::string &substring) const
{
    for (const LogLine &line : LogLines()) {
        if (line.message.find(substring) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Appliance::ClearLog()
{
    if (syslog_) {
        syslog_->Clear();
    }
}

// Starts the program with pipes on its three standard streams and collects output until both
// output pipes close or time runs out. argv[0] must be a path, since execve does no PATH search.
// The child gets a small fixed environment plus extraEnv, not the caller's whole one.
RunResult Appliance::Run(const std::vector<std::string> &argv, const std::string &stdinText, int timeoutSec,
                         const std::vector<std::string> &extraEnv) const
{
    if (argv.empty()) {
        throw std::invalid_argument("Run: no program");
    }
    // Close-on-exec leaves the child with just the copies dup2 makes. If it kept the write end of
    // its own input pipe, it would never see end of input.
    int in[2], out[2], err[2];
    Check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");

    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    // Passed through so that sanitizer settings of the test run also hold for the programs it
    // starts.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    for (const std::string &entry : extraEnv) {
        // Keeps the "=" in the compared prefix: "PATH=/x" replaces "PATH=..." but leaves a
        // variable such as "PATHS=..." alone. Entries must have the form NAME=value.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string &e) { return e.rfind(name, 0) == 0; });
        env.push_back(entry);
    }
    // These arrays point into the strings of argv and env, so neither may change from here on.
    // They are built before fork because the child of a threaded process should not allocate
    // memory before exec.
    std::vector<char *> cargv, cenv;
    for (const std::string &a : argv) {
        cargv.push_back(const_cast<char *>(a.c_str()));
    }
    cargv.push_back(nullptr);
    for (const std::string &e : env) {
        cenv.push_back(const_cast<char *>(e.c_str()));
    }
    cenv.push_back(nullptr);

    const pid_t pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(cargv[0], cargv.data(), cenv.data());
        // Reached only if execve fails; 127 is also what a shell reports for a command it cannot
        // find. _exit skips the exit handlers and buffered output inherited from the test process.
        _exit(127);
    }
    // The parent has to give up the child's ends: as long as it held a write end itself, reading
    // that pipe would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that exits without reading its input would otherwise kill the test process with
    // SIGPIPE. The setting stays in place after Run returns.
    signal(SIGPIPE, SIG_IGN);
    if (!stdinText.empty()) {
        (void)write(in[1], stdinText.data(), stdinText.size());
    }
    close(in[1]);

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            // The killed child is still collected by waitpid below, so a timeout normally shows as
            // signaled with status 137, that is 128 + 9.
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof(buf));
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
                } else {
                    close(fds[i].fd);
                    // poll skips negative descriptors, so the other stream can go on alone, and
                    // the closing loop below does not close this one twice.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    for (const pollfd &p : fds) {
        if (p.fd >= 0) {
            close(p.fd);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal exit gives its own code and a death by signal gives 128 plus the signal number, as
    // shells do. The signaled flag tells a real exit code of 137 from a kill.
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

} // namespace vexasim
