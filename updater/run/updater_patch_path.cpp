// Files of the update directory, named absolutely for the commands.
#include <unistd.h>

#include "run_int.h"

std::string UpdtPatchPath(const char *szFile)
{
    char cwd[4096];
    return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" + szFile : std::string(szFile);
}
