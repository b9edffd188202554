// What the staging functions share, and the two steps of stage C they give
// the run sequence.
#pragma once

#include <string>

#include "updt/analysis.h"

namespace updater::internal {

// Moves or extracts "hda1.tgz" of the update directory and moves the other
// archives: 0, or the exit code 26 after removing what was staged when the
// system archive could not be staged.
int StagePayload(const UPDT_PATCH_VERSION *pPatch);

// Copies the system patch files into "/tmpRoot/.vexa/patch" of the
// installed root partition; a failure is only logged.
void SystemMigrationCopy();

// A file of the target volume.
std::string VolumePath(const char *szFile);

// "/bin/mv -f src dst" without a shell: 0, or -1 after logging the command
// as the command runner does.
int Move(const std::string &src, const std::string &dst);

} // namespace updater::internal
