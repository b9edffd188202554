// syslog for unit test programs: the library's calls resolve to these
// definitions, which are part of the program itself, before the C
// library's; nothing is sent anywhere.
#include "unit_log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <gtest/gtest.h>

namespace vexaunit {
namespace {

std::mutex gMutex;
std::vector<LogLine> gLines;

void Keep(int priority, const char *format, va_list ap)
{
    // The C library's printf knows "%m" as syslog does.
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, ap);
    std::string message(text);
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    // syslog's own default facility when the caller names none.
    if ((priority & LOG_FACMASK) == 0) {
        priority |= LOG_USER;
    }
    const std::lock_guard<std::mutex> lock(gMutex);
    gLines.push_back(LogLine{priority, std::move(message)});
}

class ClearBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { ClearLog(); }
};

[[maybe_unused]] const bool gRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearBeforeEachTest);
    return true;
}();

} // namespace

std::vector<LogLine> LogLines()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    return gLines;
}

bool Logged(std::string_view substring)
{
    const std::lock_guard<std::mutex> lock(gMutex);
    for (const LogLine &line : gLines) {
        if (line.message.find(substring) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void ClearLog()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    gLines.clear();
}

} // namespace vexaunit

// The entry points of <syslog.h>, the fortified ones included.
extern "C" {

void vsyslog(int priority, const char *format, va_list ap)
{
    vexaunit::Keep(priority, format, ap);
}

void syslog(int priority, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vexaunit::Keep(priority, format, ap);
    va_end(ap);
}

void __vsyslog_chk(int priority, int, const char *format, va_list ap)
{
    vexaunit::Keep(priority, format, ap);
}

void __syslog_chk(int priority, int, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vexaunit::Keep(priority, format, ap);
    va_end(ap);
}

void openlog(const char *, int, int) {}
void closelog(void) {}

} // extern "C"
