// What the schedule steps share: the crontab lines of the older release's
// jobs, found by a text their command holds, and the week text of a
// weekday mask.
#pragma once

#include <string>
#include <vector>

namespace migration::internal {

// The command of every job line of "/etc/crontab" whose command holds the
// text, in file order (comment and setting lines never count). Each is the
// exact key under which the crontab functions find, read and remove that
// line. 0 (also without a crontab: no job); -1 when it cannot be read.
int CrontabCommandsHolding(const char *szText, std::vector<std::string> &commands);

// The seven "0"/"1" characters of a task's week, Sunday first, from a
// weekday mask (bit 0 Sunday .. bit 6 Saturday).
std::string WeekText(int mask);

} // namespace migration::internal
