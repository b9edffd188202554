/*
 * Rewrites a disk log's text in one pass, line by line, in input order, asking the caller's lookup
 * for each device's serial number. It touches no file itself: ConvertSmartLog compares the result
 * with its input and writes only when they differ.
 */
#include "service_int.h"

namespace migration::internal {

namespace {

constexpr std::string_view kDevPrefix = "/dev/";
constexpr std::string_view kTimeSuffix = "_TIME";

// A line an earlier run wrote: a serial number named "<serial>_TIME",
// then '='. Kept, so that a log converted once is not emptied the next time.
bool IsConvertedLine(std::string_view line)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view key = line.substr(0, eq);
    // The key must be longer than the suffix, so "_TIME=5", with no serial in front, is dropped.
    return key.size() > kTimeSuffix.size() && key.ends_with(kTimeSuffix);
}

} // namespace

std::string ConvertSmartLogText(std::string_view text, const SmartSerialLookup &lookup)
{
    std::string out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A last line without a newline takes the rest; npos + 1 would wrap to 0 and the loop
        // would never end.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty()) {
            continue;
        }
        if (line.starts_with(kDevPrefix) && line.find("_NEW") == std::string_view::npos) {
            const size_t eq = line.find('=');
            std::string serial;
            if (eq != std::string_view::npos && lookup(std::string(line.substr(0, eq)), &serial)) {
                // With serial "S1", "/dev/sda=5" becomes "S1_TIME=5": the appended rest begins at
                // the '=' itself.
                out.append(serial).append(kTimeSuffix).append(line.substr(eq)).push_back('\n');
            } else {
                out.append(line).push_back('\n');
            }
        } else if (!line.starts_with(kDevPrefix) && IsConvertedLine(line)) {
            out.append(line).push_back('\n');
        }
    }
    return out;
}

} // namespace migration::internal
