// The updater's run state and the pieces of its entry point.
#pragma once

#include <cstddef>

// Sizes of the run state's text fields.
enum : std::size_t {
    UPDT_TARGET_VOLUME_SIZE = 32,
    UPDT_UPDATE_DIR_SIZE = 256,
    UPDT_EVENT_SIZE = 64,
    UPDT_VERSION_FILE_SIZE = 128,
    UPDT_DISK_CHECK_DIR_SIZE = 256,
};

// Stages of a run, as the progress record names them.
enum : char {
    UPDT_STAGE_ANALYSIS = 'A',
    UPDT_STAGE_PATCH = 'P',
    UPDT_STAGE_CONFIG = 'C',
    UPDT_STAGE_RESULT = 'R',
};

// Exit codes of a run.
enum : int {
    UPDT_EXIT_OK = 0,
    UPDT_EXIT_OPEN_CWD = 1,
    UPDT_EXIT_RETURN_CWD = 2,
    UPDT_EXIT_CHDIR = 3,
    UPDT_EXIT_MOUNT_ROOT = 5,
    UPDT_EXIT_BACKUP = 15,
    UPDT_EXIT_INSTALL = 16,
    UPDT_EXIT_FLASH_DIR = 18,
    UPDT_EXIT_PATCH_INFO = 19,
    UPDT_EXIT_FLASH_WRITE = 20,
    UPDT_EXIT_VERIFY = 21,
    UPDT_EXIT_MTD_BUFFER = 23,
    UPDT_EXIT_STAGING = 26,
    UPDT_EXIT_FAILURE = -1, // exit status 255
};

// Process-wide run state, set up by main and read by the stage functions.
struct UPDT_RUN_STATE {
    char szTargetVolume[UPDT_TARGET_VOLUME_SIZE];
    char szUpdateDir[UPDT_UPDATE_DIR_SIZE];
    char szEvent[UPDT_EVENT_SIZE];
    char szVersionFile[UPDT_VERSION_FILE_SIZE];
    // The patch directory of -d, a whole path rather than a volume name.
    char szDiskCheckDir[UPDT_DISK_CHECK_DIR_SIZE];
    int isUsbBoot;
    int isUbifs;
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

extern UPDT_RUN_STATE gUpdtRun;

// Resets the run state to a run's start: target volume "/volume1", no flags.
void UPDTRunStateReset(void);

// Reads the command line into the run state: 0, or -1 after logging an
// invalid option (or an argument too long for its field).
int UPDTParseOptions(int argc, char *argv[]);

// Prints the banner and the usage text for -h.
void UPDTPrintUsage(void);

// Unscrambles the stored banner into buf (NUL-terminated); returns its length,
// or -1 when buf is too small.
int UPDTBannerGet(char *buf, std::size_t cbBuf);

// The three modes; each returns the run's exit code.
int UPDTRunConfigUpdate(void);
int UPDTRunDiskCheck(void);
int UPDTRunNormalUpdate(const char *szProgramPath);

// Sets the update directory from the program's path: its directory part, or
// "upd@te" in the target volume when the path has no "/". 0, or -1 when the
// result does not fit the field.
int UPDTUpdateDirFromProgramPath(const char *szProgramPath);
