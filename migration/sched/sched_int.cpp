#include <cerrno>
#include <cstdio>
#include <string_view>

#include "sched_int.h"
#include "vlibc/owner.h"

namespace migration::internal {

namespace {

constexpr std::string_view kBlanks = " \t";

// What follows the five time fields and the user of a job line, without
// the line break and the blanks at either end; empty for anything else.
std::string_view JobCommand(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    size_t at = line.find_first_not_of(kBlanks);
    if (at == std::string_view::npos || line[at] == '#' || line[at] == ';') {
        return {};
    }
    for (int field = 0; field < 6; ++field) {
        at = line.find_first_of(kBlanks, at);
        at = at == std::string_view::npos ? at : line.find_first_not_of(kBlanks, at);
        if (at == std::string_view::npos) {
            return {};
        }
    }
    std::string_view command = line.substr(at);
    return command.substr(0, command.find_last_not_of(kBlanks) + 1);
}

} // namespace

int CrontabCommandsHolding(const char *szText, std::vector<std::string> &commands)
{
    commands.clear();
    vlibc::UniqueFile in(std::fopen("/etc/crontab", "re"));
    if (!in) {
        return errno == ENOENT ? 0 : -1;
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(buf.ptr(), &cap, in.get())) > 0) {
        const std::string_view command = JobCommand(std::string_view(buf.get(), static_cast<size_t>(n)));
        if (!command.empty() && command.find(szText) != std::string_view::npos) {
            commands.emplace_back(command);
        }
    }
    return std::ferror(in.get()) ? -1 : 0;
}

std::string WeekText(int mask)
{
    std::string week;
    for (int day = 0; day < 7; ++day) {
        week += (mask & (1 << day)) ? '1' : '0';
    }
    return week;
}

} // namespace migration::internal
