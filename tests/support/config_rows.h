// The configuration update seen row by row: each row of a step table run
// alone through the runner, with the appliance's configuration tree read
// before and after it, and what changed told as a reader wants it (a short
// unified diff of a text file, the record count of a database). For the
// demonstration, the benchmark and their tests; call inside an appliance.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "updt/config_update.h"
#include "vexasim.h"

namespace vexasim {

// The name a migration step is known by ("UpdateCrondConf"), or
// "(unnamed step)" for a function of neither table.
std::string StepName(int (*step)(void));

// A picture of files: path to content. A folder's path ends with "/" and
// has no content; a link's content is "-> " and its target (as
// ConfigurationTree gives them).
using TreePicture = std::map<std::string, std::string>;

// ConfigurationTree as a picture.
TreePicture ConfigurationPicture();

// One path that differs between two pictures.
struct FileChange {
    enum Kind { Created, Changed, Removed } kind = Changed;
    std::string path{};
    // What a reader is told beside the path ("3 lines", "record database:
    // 1 record, now 2"), and for a text file the lines of a unified diff
    // with one line of context, cut after kDiffLines.
    std::string summary{};
    std::vector<std::string> diff{};
};

inline constexpr std::size_t kDiffLines = 12;

// "created", "changed" or "removed".
const char *ChangeKindName(FileChange::Kind kind);

// Every path that differs, with what happened to it, in path order.
std::map<std::string, FileChange::Kind> ChangeKinds(const TreePicture &before, const TreePicture &after);

// Every path that differs, told. Call inside an appliance: the diff and
// the database reader work on scratch copies there.
std::vector<FileChange> DescribeChanges(const TreePicture &before, const TreePicture &after);

// One row of a table as the runner ran it alone.
struct RowRun {
    uint32_t build = 0;
    std::string step{};
    bool failed = false;               // the runner's verdict (it logged the failure)
    std::vector<FileChange> changes{}; // what the row created, changed or removed
    std::vector<std::string> lines{};  // its lines in the system log, the runner's among them
};

// Walks the table as ConfigUpdateRunSteps walks it for the build and the
// event, giving the runner one row at a time (so that the runner itself
// selects, announces and judges each row), and tells each row that ran.
// Clears the appliance's log as it goes.
std::vector<RowRun> RunRowByRow(Appliance &app, uint32_t build, int event, const CONFIG_UPDATE_STEP *table);

// The lines that tell a list of rows: each row that changed a file or
// failed with its build, step, result, changes and log lines; the rows
// that changed nothing and succeeded grouped, wrapped at `width`.
std::vector<std::string> RowReport(const std::vector<RowRun> &rows, std::size_t width = 118);

} // namespace vexasim
