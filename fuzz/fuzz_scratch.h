// What the fuzz targets share: the input written to a file in a scratch
// folder of the target's own, made once per process and removed when it
// ends, never at one of the appliance's fixed paths nor in this machine's
// /tmp: it lies in $TMPDIR when that is set, else in /dev/shm when that is a
// folder this process may write, else in the working folder;
// the input as a file in memory; and a reader that cuts an input into the
// arguments and the file content of one call.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vlibc/owner.h"

namespace fuzz {

inline const std::string &ScratchDir()
{
    static const vlibc::ScratchDir dir = [] {
        // The writers under test sync every file they rewrite: on a disk
        // that costs milliseconds an input, in memory nothing.
        const char *base = std::getenv("TMPDIR");
        if (!base || !*base) {
            base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : ".";
        }
        vlibc::ScratchDir made(std::string(base) + "/vexafuzz.XXXXXX");
        if (!made.Ok()) {
            std::abort();
        }
        return made;
    }();
    return dir.Path();
}

// Writes the bytes to the path, replacing the file.
inline void WriteBytes(const std::string &path, const void *data, size_t size)
{
    const vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) {
        std::abort();
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd.get(), bytes + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
}

// The whole content of a file the target wrote or the call under test
// rewrote; a file that cannot be read is a failure of the call.
inline std::string FileBytes(const std::string &path)
{
    const vlibc::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        std::abort();
    }
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd.get(), chunk, sizeof(chunk))) != 0;) {
        if (n < 0) {
            std::abort();
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// Writes the input to the named file of the scratch folder, replacing it:
// the file's path.
inline std::string InputFile(const uint8_t *data, size_t size, const char *name = "input")
{
    const std::string path = ScratchDir() + "/" + name;
    WriteBytes(path, data, size);
    return path;
}

inline std::string InputFile(std::string_view bytes, const char *name = "input")
{
    return InputFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), name);
}

// The input as the content of a file in memory (one memory file of the
// process, its content replaced each time): its path, for a reader that
// takes a file's name, so that no input waits for a disk that other programs
// keep busy. Only for readers: a writer that renames a new file over it
// cannot.
inline std::string MemoryFile(const uint8_t *data, size_t size)
{
    static const int fd = [] {
        const int made = memfd_create("vexafuzz", MFD_CLOEXEC);
        if (made < 0) {
            std::abort();
        }
        return made;
    }();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0) {
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    return path;
}

inline std::string MemoryFile(std::string_view bytes)
{
    return MemoryFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// Removes every entry of the scratch folder (files only; the targets make
// no folders there), so that files a call left beside its input, such as a
// set-aside copy of a broken database, do not pile up over a run.
inline void ClearScratch()
{
    DIR *dir = opendir(ScratchDir().c_str());
    if (!dir) {
        return;
    }
    while (dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            unlinkat(dirfd(dir), e->d_name, 0);
        }
    }
    closedir(dir);
}

// An input read front to back: a few short arguments first (each up to a
// newline), then the rest as the content of a file or a buffer.
class Input {
public:
    Input(const uint8_t *data, size_t size) : rest_(reinterpret_cast<const char *>(data), size) {}

    // The text up to the next newline (not included), at most `max` bytes;
    // NUL bytes end the text as they would end it in the C string the
    // function receives.
    std::string Line(size_t max = 64)
    {
        const size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        line = line.substr(0, std::min(line.find('\0'), max));
        return std::string(line);
    }

    // One byte, 0 when the input is used up.
    uint8_t Byte()
    {
        if (rest_.empty()) {
            return 0;
        }
        const auto b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    // Up to `count` bytes.
    std::string_view Take(size_t count)
    {
        const std::string_view part = rest_.substr(0, count);
        rest_.remove_prefix(part.size());
        return part;
    }

    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

} // namespace fuzz
