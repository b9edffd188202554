// The updater's run as other programs see it: the stages its progress record
// names, its exit codes, and the patch's own boot-loader script.
#pragma once

// Stages of a run, as the progress record names them.
enum : char {
    UPDT_STAGE_ANALYSIS = 'A',
    UPDT_STAGE_PATCH = 'P',
    UPDT_STAGE_CONFIG = 'C',
    UPDT_STAGE_RESULT = 'R',
};

// Exit codes of a run (the analysis codes of updt/analysis.h are exit codes
// too).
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

// The exit status of UPDT_EXIT_FAILURE as the parent sees it.
enum : int { UPDT_EXIT_STATUS_FAILURE = 255 };

// Error codes recorded by the run's own functions.
enum : int {
    // The program path does not fit the update directory field.
    UPDT_ERR_PATH_TOO_LONG = 0xC300,
};

extern "C" {

// Runs the patch's boot-loader script "uboot_do_upd.sh" when the update
// directory has one: 0, or -1 when it could not be started.
int VEXARedBootUpdCheckAndApply(void);
}
