// What the staging functions share.
#pragma once

#include <string>

namespace updt_stage {

// A file of the update directory as an absolute path (the commands run in
// "/").
std::string PatchPath(const char *szFile);
// A file of the target volume.
std::string VolumePath(const char *szFile);

// "/bin/mv -f src dst" without a shell: 0, or -1 after logging the command
// as the command runner does.
int Move(const std::string &src, const std::string &dst);

} // namespace updt_stage
