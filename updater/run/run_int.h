// What several families of the updater share.
#pragma once

#include <string>

// A file of the update directory (the working directory of a normal update)
// as an absolute path: the commands run through the exec functions start in
// "/".
std::string UpdtPatchPath(const char *szFile);
