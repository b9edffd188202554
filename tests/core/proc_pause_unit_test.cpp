// The one pause of the libraries: a real pause lasts its whole time even
// when a signal comes in between, and a hook set by a test gets each pause
// in place of the wait.
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "vlibc/pause.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::chrono::microseconds> gPauses;

void RecordPause(std::chrono::microseconds pause)
{
    gPauses.push_back(pause);
}

void OtherHook(std::chrono::microseconds) {}

void Ignore(int) {}

TEST(PauseTest, AHookGetsEachPauseInPlaceOfTheWait)
{
    gPauses.clear();
    ASSERT_EQ(nullptr, vlibc::PauseHookSet(&RecordPause));
    const auto start = std::chrono::steady_clock::now();
    vlibc::Pause(30s);
    vlibc::Pause(50ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ((std::vector<std::chrono::microseconds>{30s, 50ms}), gPauses);

    // Each setting gives back the hook it replaces.
    EXPECT_EQ(&RecordPause, vlibc::PauseHookSet(&OtherHook));
    EXPECT_EQ(&OtherHook, vlibc::PauseHookSet(nullptr));
}

TEST(PauseTest, ASignalDoesNotEndAPauseEarly)
{
    ASSERT_EQ(nullptr, vlibc::PauseHookSet(nullptr));
    // A handler without SA_RESTART: the wait is interrupted by the signal.
    struct sigaction ignore = {};
    ignore.sa_handler = Ignore;
    struct sigaction saved;
    ASSERT_EQ(0, sigaction(SIGALRM, &ignore, &saved));
    const itimerval soon = {.it_interval = {0, 0}, .it_value = {0, 50000}};
    for (const std::chrono::milliseconds pause : {300ms, 1200ms}) {
        ASSERT_EQ(0, setitimer(ITIMER_REAL, &soon, nullptr));
        const auto start = std::chrono::steady_clock::now();
        vlibc::Pause(pause);
        EXPECT_GE(std::chrono::steady_clock::now() - start, pause) << pause.count();
    }
    sigaction(SIGALRM, &saved, nullptr);
}

} // namespace
