// The owned file descriptor every library closes its descriptors with.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

#include "vlibc/fd.h"

namespace {

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// A fresh descriptor the test owns: the read end of a pipe, the write end closed.
int FreshFd()
{
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    close(ends[1]);
    return ends[0];
}

TEST(UniqueFdTest, ClosesItsDescriptorWhenItGoesOutOfScope)
{
    const int raw = FreshFd();
    ASSERT_GE(raw, 0);
    {
        const vlibc::UniqueFd fd(raw);
        EXPECT_EQ(raw, fd.get());
        EXPECT_TRUE(static_cast<bool>(fd));
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFdTest, OwnsNothingByDefaultOrForAFailedOpen)
{
    const vlibc::UniqueFd none;
    EXPECT_EQ(-1, none.get());
    EXPECT_FALSE(static_cast<bool>(none));

    const vlibc::UniqueFd failed(open("/nonexistent-dir/x", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(-1, failed.get());
    EXPECT_FALSE(static_cast<bool>(failed));
}

TEST(UniqueFdTest, ReleaseHandsTheDescriptorOverUnclosed)
{
    const int raw = FreshFd();
    ASSERT_GE(raw, 0);
    {
        vlibc::UniqueFd fd(raw);
        EXPECT_EQ(raw, fd.release());
        EXPECT_EQ(-1, fd.get());
    }
    EXPECT_TRUE(IsOpen(raw));
    close(raw);
}

TEST(UniqueFdTest, MovingTransfersOwnershipAndClosesWhatTheTargetHeld)
{
    const int first = FreshFd();
    const int second = FreshFd();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    {
        vlibc::UniqueFd a(first);
        vlibc::UniqueFd b(std::move(a));
        EXPECT_EQ(-1, a.get());
        EXPECT_EQ(first, b.get());

        vlibc::UniqueFd c(second);
        c = std::move(b);
        EXPECT_FALSE(IsOpen(second));
        EXPECT_EQ(-1, b.get());
        EXPECT_EQ(first, c.get());
        EXPECT_TRUE(IsOpen(first));
    }
    EXPECT_FALSE(IsOpen(first));
}

} // namespace
