// The run of the program: its process-wide state, set up by main and read by
// the stage functions of every family, and the pieces of the entry point.
#pragma once

#include <cstddef>
#include <string>

namespace updater::internal {

struct PlatformOps;

// Sizes of the run state's text fields.
enum : std::size_t {
    kTargetVolumeSize = 32,
    kUpdateDirSize = 256,
    kEventSize = 64,
    kVersionFileSize = 128,
    kDiskCheckDirSize = 256,
};

struct RunState {
    char szTargetVolume[kTargetVolumeSize];
    // The unpacked patch, named absolutely once the run is inside it.
    char szUpdateDir[kUpdateDirSize];
    char szEvent[kEventSize];
    char szVersionFile[kVersionFileSize];
    // The patch directory of -d, a whole path rather than a volume name.
    char szDiskCheckDir[kDiskCheckDirSize];
    // The two switches as read at the start, and the platform they choose.
    int isUsbBoot;
    int isUbifs;
    const PlatformOps *platform;
    int isNetworkInstall;
    int isGroupUpdate;
    int isRepair;
    int isExtract;
    int isHelp;
    int isConfigUpdate;
    int isDiskCheck;
    char stage;
    int exitCode;
};

extern RunState gRun;

// Resets the run state to a run's start: target volume "/volume1", no flags,
// both switches off and the platform they choose.
void RunStateReset();

// Reads the command line into the run state: 0, or -1 after logging an
// invalid option (or an argument too long for its field).
int ParseOptions(int argc, char *argv[]);

// Prints the banner and the usage text for -h.
void PrintUsage();
// Unscrambles the stored banner into buf (NUL-terminated): its length, or -1
// when buf is too small.
int BannerGet(char *buf, std::size_t cbBuf);

// The three modes; each returns the run's exit code.
int RunConfigUpdate();
int RunDiskCheck();
int RunNormalUpdate(const char *szProgramPath);

// Sets the update directory from the program's path: its directory part, or
// "upd@te" in the target volume when the path has no "/". 0, or -1 when the
// result does not fit the field.
int UpdateDirFromProgramPath(const char *szProgramPath);

// A file of the unpacked patch, named from the run's update directory: an
// absolute path once the run has entered it, so that the commands, which
// start in "/", find the same file.
std::string PatchPath(const char *szFile);

} // namespace updater::internal
