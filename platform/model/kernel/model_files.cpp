// The answer, record and fault files of the simulated drivers' models.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "model_int.h"
#include "vlibc/owner.h"

namespace platform::internal {

// Asks /proc for the name behind the descriptor. readlink adds no terminator, so the length it
// returns decides where the path ends; every failure is reported as EBADF.
bool PathOfFd(int fd, std::string &path)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof(target) - 1);
    if (n <= 0) {
        errno = EBADF;
        return false;
    }
    path.assign(target, static_cast<std::size_t>(n));
    return true;
}

// Reads on through short reads and interruptions, so a result below n means that the file ended.
// After an error the result is -1, even if some bytes were already stored.
ssize_t ReadAt(int fd, uint8_t *out, std::size_t n, uint64_t at)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// When the file cannot be opened, content keeps its old value; when a read fails later, it holds
// the part read so far.
bool ReadWhole(const std::string &path, std::string &content)
{
    const vlibc::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    content.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        content.append(buf, static_cast<std::size_t>(n));
    }
}

void AppendLine(const std::string &path, const std::string &line)
{
    const vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) {
        return;
    }
    // Line and newline go out in one appending write, so that lines from several processes do not
    // mix. Failures are ignored: the record does not change the outcome of a call.
    const std::string text = line + "\n";
    (void)!write(fd.get(), text.data(), text.size());
}

// The fault file holds a count and an optional errno, and each hit lowers the count. With "2 5"
// two calls fail with errno 5, the file going to "1 5" and then "0 5", and the third call passes.
bool FaultInjected(const std::string &dir, const char *call)
{
    const std::string path = dir + "/fail_" + call;
    std::string text;
    if (!ReadWhole(path, text)) {
        return false;
    }
    long count = 0;
    int err = EIO;
    std::istringstream in(text);
    in >> count;
    // The reset is needed because a failed extraction can leave 0 in err, and errno 0 would hide
    // the failure.
    if (!(in >> err) || err <= 0) {
        err = EIO;
    }
    if (count <= 0) {
        return false;
    }
    const std::string left = std::to_string(count - 1) + " " + std::to_string(err) + "\n";
    const vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd) {
        (void)!write(fd.get(), left.data(), left.size());
    }
    // Set last, since opening and writing the file may change errno.
    errno = err;
    return true;
}

} // namespace platform::internal
