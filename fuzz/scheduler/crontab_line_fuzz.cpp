// Crontab files as other programs, shell tools and hand edits leave them:
// every line read as a schedule, and the one-pass edit over the whole file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crontab/crontab_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/crontab.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace {

// A schedule read from a line is one the writers would take, and the line
// they write reads back as the same schedule.
void CheckLine(std::string_view line)
{
    VEXASCHEDULE s{};
    const LineParse parse = CrontabLineParse(line, &s);
    if (parse.fault != LineFault::None) {
        return;
    }
    if (s.startHour < 0 || s.startHour > s.endHour || s.endHour > 23 || s.hourStep < 0 || s.hourStep > 23 ||
        s.minute < 0 || s.minute > 59 || s.weekdayMask < 0 || s.weekdayMask > 127) {
        std::abort();
    }
    const bool writable = s.weekdayMask != 0 && ((s.hourStep != 0) == (s.startHour != s.endHour));
    if (!writable) {
        return;
    }
    std::snprintf(s.command, sizeof(s.command), "/bin/job");
    const std::string built = CrontabLineBuild(s);
    if (!CrontabLineIsFor(built, "/bin/job")) {
        std::abort();
    }
    VEXASCHEDULE again{};
    if (CrontabLineParse(built, &again).fault != LineFault::None || again.weekdayMask != s.weekdayMask ||
        again.startHour != s.startHour || again.endHour != s.endHour || again.hourStep != s.hourStep ||
        again.minute != s.minute || again.hourCount != s.hourCount) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    std::string firstCommand;
    // The commands of the first lines, and one of no line: what the
    // lookup of many commands in one read is checked with.
    std::vector<std::string> commands = {"/bin/none"};
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        const std::string_view command = CrontabLineCommand(line);
        if (!command.empty() && !CrontabLineIsFor(line, command)) {
            std::abort();
        }
        if (firstCommand.empty()) {
            firstCommand = command;
        }
        if (!command.empty() && commands.size() < 8) {
            commands.emplace_back(command);
        }
        CheckLine(line);
        pos = end + 1;
    }

    // One read for all the commands finds, for each, the first line that is
    // the command's line, without its break.
    {
        vlibc::UniqueFile in(std::fopen(path.c_str(), "re"));
        if (!in) {
            std::abort();
        }
        const std::vector<std::string_view> keys(commands.begin(), commands.end());
        std::vector<std::string> lines(keys.size());
        std::vector<int> found(keys.size(), 7);
        if (scheduler::FindScheduleLines(in.get(), keys, lines, found) != 0) {
            std::abort();
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string_view first;
            bool any = false;
            for (size_t pos = 0; pos < text.size() && !any;) {
                const size_t end = std::min(text.find('\n', pos), text.size());
                // As the stream gives it, with its break.
                const std::string_view line = text.substr(pos, end - pos + (end < text.size() ? 1 : 0));
                if (CrontabLineIsFor(line, keys[i])) {
                    first = text.substr(pos, end - pos);
                    first = first.ends_with('\r') ? first.substr(0, first.size() - 1) : first;
                    any = true;
                }
                pos = end + 1;
            }
            if (found[i] != (any ? 1 : 0) || (any && lines[i] != first)) {
                std::abort();
            }
        }
    }

    const std::string outPath = fuzz::ScratchDir() + "/out";
    for (const char *line :
         {static_cast<const char *>("0\t1\t*\t*\t*\troot\t/bin/job"), static_cast<const char *>(nullptr)}) {
        vlibc::UniqueFile in(std::fopen(path.c_str(), "re"));
        vlibc::UniqueFile out(std::fopen(outPath.c_str(), "we"));
        if (!in || !out) {
            std::abort();
        }
        const std::string_view command(firstCommand);
        const int found = CrontabCopyEdit(in.get(), out.get(), &command, line, VLIBC_HERE);
        if (found < 0 || (!firstCommand.empty() && found != 1)) {
            std::abort();
        }
    }
    return 0;
}
