// The lines of many commands found in one read of a crontab.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace scheduler {

std::string_view ScheduleCommandKey(std::string_view command)
{
    // The text a crontab line must hold for the command: the command
    // without the spaces and tabs around it.
    return vlibc::TrimBlank(command, " \t");
}

int FindScheduleLines(FILE *in, std::span<const std::string_view> commands, std::span<std::string> lines,
                      std::span<int> found)
{
    if (!in || lines.size() < commands.size() || found.size() < commands.size()) {
        return -1;
    }
    // The commands still without a line, by the text a line must hold.
    std::unordered_map<std::string_view, std::vector<size_t>> waiting;
    for (size_t i = 0; i < commands.size(); ++i) {
        found[i] = 0;
        const std::string_view key = ScheduleCommandKey(commands[i]);
        // An empty command is no line's (CrontabLineIsFor).
        if (!key.empty()) {
            waiting[key].push_back(i);
        }
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    while (!waiting.empty() && (n = getline(buf.ptr(), &cap, in)) > 0) {
        const std::string_view line(buf.get(), static_cast<size_t>(n));
        const std::string_view field = internal::CrontabLineCommand(line);
        if (field.empty()) {
            continue;
        }
        const auto it = waiting.find(field);
        if (it == waiting.end()) {
            continue;
        }
        // Without its break ("\n", or "\r\n" as another system's editor
        // leaves it).
        std::string_view text = line;
        if (text.back() == '\n') {
            text.remove_suffix(1);
        }
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        for (size_t i : it->second) {
            found[i] = 1;
            lines[i].assign(text);
        }
        waiting.erase(it);
    }
    return std::ferror(in) ? -1 : 0;
}

} // namespace scheduler
