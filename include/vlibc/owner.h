// Owners of what the libraries open or allocate: a descriptor, a C stream,
// a pipe stream, a folder stream, a malloc'd block, a string list, a string
// hash, a scratch file and a scratch folder that remove themselves. Every early return of a
// function then releases what it holds; the public API stays the plain one.
//
// These are the only owner classes of the system: a library that needs one
// takes it from here rather than writing its own.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "vlibc/hash.h"
#include "vlibc/list.h"

namespace vlibc {

// A descriptor; holds -1 when it owns nothing. Move-only: a descriptor has
// one owner.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    ~UniqueFd() { Close(); }

    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Hands the descriptor to the caller, who closes it from now on.
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept
    {
        Close();
        fd_ = fd;
    }
    // Closes now and tells whether close succeeded (a descriptor written to
    // can report a lost write only here). True when nothing was held.
    bool CloseChecked() noexcept
    {
        if (fd_ < 0) {
            return true;
        }
        return close(std::exchange(fd_, -1)) == 0;
    }

private:
    void Close() noexcept
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    int fd_;
};

// The one owner of a pointer to what a release function takes back: a C
// stream (fclose, pclose), a malloc'd block (free), a string list or hash,
// a folder stream, any record with a free or close function of its own.
// Released on every return, once. Move-only: what is opened or allocated
// has one owner. ptr() is the address that the growing functions take,
// since a block may move when it grows.
//   vlibc::Owned<DISK_INFO, VEXADiskInfoFree> info;
// TakesNull says that the release function takes a null pointer (free).
template <typename T, auto FreeFn, bool TakesNull = false> class Owned {
public:
    explicit Owned(T *p = nullptr) noexcept : p_(p) {}
    ~Owned() { Free(); }

    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    Owned(Owned &&other) noexcept : p_(other.release()) {}
    Owned &operator=(Owned &&other) noexcept
    {
        if (this != &other) {
            Free();
            p_ = other.release();
        }
        return *this;
    }

    T *get() const noexcept { return p_; }
    T *operator->() const noexcept { return p_; }
    T **ptr() noexcept { return &p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the pointer to the caller, who releases it from now on.
    T *release() noexcept { return std::exchange(p_, nullptr); }
    void reset(T *p = nullptr) noexcept
    {
        Free();
        p_ = p;
    }
    // Releases now and gives what the release function returned (fclose's
    // 0 or EOF, pclose's wait status or -1); 0 when nothing was held. For
    // release functions that return a result.
    auto CloseChecked() noexcept
    {
        using Result = decltype(FreeFn(p_));
        return p_ ? FreeFn(std::exchange(p_, nullptr)) : Result{};
    }

private:
    // A release function that takes a null pointer is called without a test
    // of it: the pointer of a block that a realloc through ptr() moved is
    // then not looked at before it is set again.
    void Free() noexcept
    {
        if (TakesNull || p_) {
            FreeFn(p_);
        }
    }

    T *p_;
};

// A C stream, closed with fclose; a pipe stream of popen, closed with pclose.
using UniqueFile = Owned<FILE, fclose>;
using UniquePipe = Owned<FILE, pclose>;

// A block from malloc, calloc or realloc, released with free.
template <typename T> using UniqueMalloc = Owned<T, free, true>;

using OwnedList = Owned<VLIBC_SZ_LIST, VLIBCSzListFree>;
using OwnedHash = Owned<VLIBC_SZ_HASH, VLIBCSzHashFree>;

// A folder stream of opendir, closed with closedir.
using UniqueDir = Owned<DIR, closedir>;

// A scratch file made afresh with mkostemp from a template ending in
// "XXXXXX" (close-on-exec), removed when the owner goes unless kept. A fixed
// name would let anyone plant a link for root to write through.
class ScratchFile {
public:
    ScratchFile() = default;
    explicit ScratchFile(std::string templ) { Create(std::move(templ)); }
    ~ScratchFile() { Remove(); }

    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    // A moved file has one owner: the source is left owning nothing.
    ScratchFile(ScratchFile &&other) noexcept
        : path_(std::exchange(other.path_, std::string())), fd_(std::move(other.fd_))
    {
    }
    ScratchFile &operator=(ScratchFile &&other) noexcept
    {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, std::string());
            fd_ = std::move(other.fd_);
        }
        return *this;
    }

    // Makes the file; false (errno set) when it cannot be made.
    bool Create(std::string templ)
    {
        Remove();
        path_ = std::move(templ);
        const int fd = mkostemp(path_.data(), O_CLOEXEC);
        if (fd < 0) {
            path_.clear();
            return false;
        }
        fd_.reset(fd);
        return true;
    }

    bool Ok() const noexcept { return !path_.empty(); }
    const std::string &Path() const noexcept { return path_; }
    const char *c_str() const noexcept { return path_.c_str(); }
    int Fd() const noexcept { return fd_.get(); }

    // Empties the file and puts the offset back at its start.
    bool Truncate() const noexcept { return fd_ && ftruncate(fd_.get(), 0) == 0 && lseek(fd_.get(), 0, SEEK_SET) == 0; }
    // Writes the whole text at the current offset.
    bool Write(std::string_view text) const noexcept
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd_.get(), text.data() + done, text.size() - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Closes the descriptor (the file stays until the owner goes): false
    // when close reports a lost write.
    bool CloseFd() noexcept { return fd_.CloseChecked(); }
    // The file outlives the owner (kept for a person to read, say).
    void Keep() noexcept
    {
        fd_.reset();
        path_.clear();
    }

private:
    void Remove() noexcept
    {
        fd_.reset();
        if (!path_.empty()) {
            unlink(path_.c_str());
            path_.clear();
        }
    }

    std::string path_;
    UniqueFd fd_;
};

// A scratch folder made afresh with mkdtemp (mode 0700), removed with all it
// holds when the owner goes. The removal walks the folder without following
// links, so a link planted inside never leads it elsewhere.
class ScratchDir {
public:
    ScratchDir() = default;
    explicit ScratchDir(std::string templ) { Create(std::move(templ)); }
    ~ScratchDir() { Remove(); }

    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ScratchDir(ScratchDir &&other) noexcept : path_(std::exchange(other.path_, std::string())) {}
    ScratchDir &operator=(ScratchDir &&other) noexcept
    {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, std::string());
        }
        return *this;
    }

    bool Create(std::string templ)
    {
        Remove();
        path_ = std::move(templ);
        if (!mkdtemp(path_.data())) {
            path_.clear();
            return false;
        }
        return true;
    }

    bool Ok() const noexcept { return !path_.empty(); }
    const std::string &Path() const noexcept { return path_; }
    const char *c_str() const noexcept { return path_.c_str(); }
    // The path of a name inside the folder.
    std::string File(std::string_view name) const
    {
        std::string p = path_;
        p += '/';
        p += name;
        return p;
    }
    void Keep() noexcept { path_.clear(); }

private:
    static int RemoveOne(const char *path, const struct stat *, int type, struct FTW *)
    {
        if (type == FTW_DP) {
            rmdir(path);
        } else {
            unlink(path);
        }
        return 0;
    }
    void Remove() noexcept
    {
        if (!path_.empty()) {
            nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
            path_.clear();
        }
    }

    std::string path_;
};

} // namespace vlibc
