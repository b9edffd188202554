// Preloaded into a program under test (LD_PRELOAD), kills it with SIGKILL at
// one named point of its run, as a power cut would stop it there:
//
//   VEXASIM_KILL_AT=log:TEXT       when it logs a line containing TEXT (the
//                                  line is not sent)
//   VEXASIM_KILL_AT=sleep:N        when it begins a pause of N seconds
//   VEXASIM_KILL_AT=record:TEXT    when it is about to write TEXT to a file
//                                  (a progress record "P:64:", say)
//   VEXASIM_KILL_AT=renamed:PATH   right after it renamed a file onto PATH
//                                  (the path as it passed it), before
//                                  whatever it does next
//   VEXASIM_KILL_COUNT=K           at the K-th time the point is reached
//                                  (default 1)
//
// With VEXASIM_SKIP_PAUSES=1 (and no point) it kills nothing: each pause
// of the process (sleep and clock_nanosleep) returns at once instead.
//
// Only the process started with it is killed: the variables and the preload
// are taken out of the environment at start, so that no program it starts
// inherits them, and a child it forks without starting another program is
// left alone. Built without sanitizers, like the other tools of the
// simulated appliance (see kill_point.h).
#include <dlfcn.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

namespace {

enum class Kind { None, Log, Sleep, Record, Renamed };

struct Point {
    Kind kind = Kind::None;
    char text[512] = "";      // the logged or written text, or the path
    unsigned long number = 0; // seconds
    long count = 1;
    pid_t pid = 0;
    bool skipPauses = false;
} gPoint;

template <typename Fn> Fn Next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void ReadPoint()
{
    const char *at = getenv("VEXASIM_KILL_AT");
    const char *count = getenv("VEXASIM_KILL_COUNT");
    if (at && strncmp(at, "log:", 4) == 0) {
        gPoint.kind = Kind::Log;
        snprintf(gPoint.text, sizeof(gPoint.text), "%s", at + 4);
    } else if (at && strncmp(at, "sleep:", 6) == 0) {
        gPoint.kind = Kind::Sleep;
        gPoint.number = strtoul(at + 6, nullptr, 10);
    } else if (at && strncmp(at, "record:", 7) == 0) {
        gPoint.kind = Kind::Record;
        snprintf(gPoint.text, sizeof(gPoint.text), "%s", at + 7);
    } else if (at && strncmp(at, "renamed:", 8) == 0) {
        gPoint.kind = Kind::Renamed;
        snprintf(gPoint.text, sizeof(gPoint.text), "%s", at + 8);
    }
    gPoint.count = count ? strtol(count, nullptr, 10) : 1;
    gPoint.pid = getpid();
    gPoint.skipPauses = getenv("VEXASIM_SKIP_PAUSES") != nullptr;
    unsetenv("VEXASIM_KILL_AT");
    unsetenv("VEXASIM_KILL_COUNT");
    unsetenv("VEXASIM_SKIP_PAUSES");
    unsetenv("LD_PRELOAD");
}

// Whether this arrival at the point is the one to die at.
bool Due()
{
    return getpid() == gPoint.pid && --gPoint.count == 0;
}

[[noreturn]] void Die()
{
    kill(getpid(), SIGKILL);
    for (;;) {
        pause();
    }
}

void CheckLog(const char *fmt, va_list ap)
{
    if (gPoint.kind != Kind::Log) {
        return;
    }
    char line[2048];
    va_list copy;
    va_copy(copy, ap);
    vsnprintf(line, sizeof(line), fmt, copy);
    va_end(copy);
    if (strstr(line, gPoint.text) && Due()) {
        Die();
    }
}

} // namespace

extern "C" {

void vsyslog(int pri, const char *fmt, va_list ap)
{
    CheckLog(fmt, ap);
    Next<void (*)(int, const char *, va_list)>("vsyslog")(pri, fmt, ap);
}

void syslog(int pri, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsyslog(pri, fmt, ap);
    va_end(ap);
}

void __vsyslog_chk(int pri, int flag, const char *fmt, va_list ap)
{
    CheckLog(fmt, ap);
    Next<void (*)(int, int, const char *, va_list)>("__vsyslog_chk")(pri, flag, fmt, ap);
}

void __syslog_chk(int pri, int flag, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    __vsyslog_chk(pri, flag, fmt, ap);
    va_end(ap);
}

unsigned int sleep(unsigned int seconds)
{
    if (gPoint.kind == Kind::Sleep && seconds == gPoint.number && Due()) {
        Die();
    }
    if (gPoint.skipPauses && getpid() == gPoint.pid) {
        return 0;
    }
    return Next<unsigned int (*)(unsigned int)>("sleep")(seconds);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request, struct timespec *remain)
{
    if (gPoint.skipPauses && getpid() == gPoint.pid) {
        return 0;
    }
    return Next<int (*)(clockid_t, int, const struct timespec *, struct timespec *)>("clock_nanosleep")(
        clock, flags, request, remain);
}

void CheckRecord(const void *buf, size_t count)
{
    if (gPoint.kind == Kind::Record && memmem(buf, count, gPoint.text, strlen(gPoint.text)) && Due()) {
        Die();
    }
}

ssize_t write(int fd, const void *buf, size_t count)
{
    CheckRecord(buf, count);
    return Next<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, count);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    CheckRecord(buf, count);
    return Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(fd, buf, count, offset);
}

int rename(const char *from, const char *to)
{
    const int result = Next<int (*)(const char *, const char *)>("rename")(from, to);
    if (result == 0 && gPoint.kind == Kind::Renamed && strcmp(to, gPoint.text) == 0 && Due()) {
        Die();
    }
    return result;
}

} // extern "C"
