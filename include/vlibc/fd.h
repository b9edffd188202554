// An owned file descriptor, closed on every return of the scope that holds it.
#pragma once

#include <unistd.h>

#include <utility>

namespace vlibc {

// Holds -1 when it owns nothing. Move-only: a descriptor has one owner.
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

private:
    void Close() noexcept
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    int fd_;
};

} // namespace vlibc
