// The crontab line: its fields, its command and its edit in one pass.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "crontab_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/str.h"

namespace scheduler::internal {

namespace {

// Blanks are looked for byte by byte: a search for either of two bytes
// looks up each byte of the text in the set, and the fields of a crontab
// line are a few bytes long.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

size_t FirstBlank(std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        if (IsBlank(text[at])) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The line without its break ("\n", or "\r\n" as an editor on another
// system leaves it).
std::string_view WithoutBreak(std::string_view line)
{
    // The "\n" goes first, since a "\r" is last in the text only once the "\n" after it is gone.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

bool WriteAll(FILE *out, std::string_view text)
{
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

} // namespace

std::string_view CrontabLineCommand(std::string_view line)
{
    std::string_view rest = vlibc::TrimBlank(WithoutBreak(line), " \t");
    // The blanks are already off, so an indented comment is passed over as well.
    if (rest.empty() || rest.front() == '#' || rest.front() == ';') {
        return {};
    }
    // Minute, hour, day of month, month, weekday and user.
    for (int field = 0; field < 6; ++field) {
        const size_t end = FirstBlank(rest);
        // The end of the text is trimmed, so no blank left means this field is the last one:
        // "PATH=/bin" stops here in the first round.
        if (end == std::string_view::npos) {
            return {};
        }
        // From "0 3 * * * root /bin/job --all" the six rounds leave "/bin/job --all"; blanks
        // inside the command stay.
        rest = vlibc::TrimBlank(rest.substr(end), " \t");
    }
    return rest;
}

bool CrontabLineIsFor(std::string_view line, std::string_view command)
{
    const std::string_view field = CrontabLineCommand(line);
    // A comment or a setting has an empty command field, which an empty command would otherwise
    // equal.
    return !field.empty() && field == vlibc::TrimBlank(command, " \t");
}

bool CrontabCommandIsOneLine(std::string_view command)
{
    return !vlibc::HasLineBreak(command);
}

int CrontabCopyEdit(FILE *in, FILE *out, const std::string_view *command, const char *line, vlibc::Where where,
                    LinePlace place)
{
    bool found = false;
    // True before the first line, so that an empty or absent input puts no line break ahead of the
    // appended line.
    bool endsWithBreak = true;
    if (in) {
        vlibc::UniqueMalloc<char> buf;
        size_t cap = 0;
        ssize_t n;
        while ((n = getline(buf.ptr(), &cap, in)) > 0) {
            const std::string_view text(buf.get(), static_cast<size_t>(n));
            // Only the first match is taken; a later line of the same command is copied like any
            // other.
            if (!found && command && CrontabLineIsFor(text, *command)) {
                found = true;
                // Nothing is written here when the line is to be dropped or waits for the end.
                if (line && place == LinePlace::InPlace && (!WriteAll(out, line) || !WriteAll(out, "\n"))) {
                    vlibc::RecordError(VEXA_SCHEDULE_ERR_WRITE, where);
                    return -1;
                }
                continue;
            }
            if (!WriteAll(out, text)) {
                vlibc::RecordError(VEXA_SCHEDULE_ERR_WRITE, where);
                return -1;
            }
            // Can turn false only on the last line of the file, since getline ends every earlier
            // one at its break.
            endsWithBreak = text.back() == '\n';
        }
        if (std::ferror(in)) {
            vlibc::RecordError(VEXA_SCHEDULE_ERR_READ, where);
            return -1;
        }
    }
    if (line && (!found || place == LinePlace::AtEnd)) {
        // Without the first break the new line would run on from an unfinished last line and
        // become part of its text.
        if ((!endsWithBreak && !WriteAll(out, "\n")) || !WriteAll(out, line) || !WriteAll(out, "\n")) {
            vlibc::RecordError(VEXA_SCHEDULE_ERR_WRITE, where);
            return -1;
        }
    }
    return found ? 1 : 0;
}

int CrondHup()
{
    // Any answer but 1 counts as no crond to signal, which is no failure.
    if (VLIBCFileIsRegFile(kCrondPidPath) != 1) {
        return 0;
    }
    return VLIBCProcSignalByPidFile(kCrondPidPath, SIGHUP) == 0 ? 0 : -1;
}

int CrontabScheduleRead(const std::string &line, PVEXASCHEDULE pSchedule)
{
    // Filled as a copy, so the caller's schedule is unchanged on every -1: a command that is too
    // long is found only after the times are read.
    VEXASCHEDULE read = *pSchedule;
    const LineParse parse = CrontabLineParse(line, &read);
    // Numbers beyond 7 are no fault by themselves: "1,9" logs 9 and still reads as day 1.
    for (long long day : parse.wdayExceeded) {
        VLIBC_LOG_FN_AS("VEXAScheduleGet", "wday field exceeded. : %lld", day);
    }
    const char *field = parse.field.c_str();
    switch (parse.fault) {
    case LineFault::None:
        break;
    case LineFault::Empty:
        VLIBC_LOG_FN_AS("VEXAScheduleGet", "wday or hours field from /etc/crontab is empty ");
        break;
    case LineFault::MinuteExceeded:
        VLIBC_LOG_FN_AS("VEXAScheduleGet", "minute field exceeded. : %s", field);
        break;
    case LineFault::HourFormat:
        VLIBC_LOG_FN_AS("VEXAScheduleGet", "hour field format error. : %s", field);
        break;
    case LineFault::HourExceeded:
        VLIBC_LOG_FN_AS("VEXAScheduleGet", "hour field exceeded. : %s", field);
        break;
    case LineFault::WdayFormat:
        VLIBC_LOG_FN_AS("VEXAScheduleGet", "wday field format error. : %s", field);
        break;
    }
    if (parse.fault != LineFault::None) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_FORMAT);
        return -1;
    }
    // The command field kept whole, as the one-command reader keeps it.
    const std::string_view command = CrontabLineCommand(line);
    // A command exactly as long as the field is refused too, as one byte is needed for the '\0'
    // that copy does not write.
    if (command.size() >= sizeof(read.command)) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    command.copy(read.command, command.size());
    read.command[command.size()] = '\0';
    *pSchedule = read;
    return 1;
}

} // namespace scheduler::internal
