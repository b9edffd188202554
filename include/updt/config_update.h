// The configuration-update runner and its two step tables.
#pragma once

#include <cstdint>

// Boot events at which the boot scripts start the configuration update.
enum CONFIG_UPDATE_EVENT : int {
    CONFIG_UPDATE_EVENT_BEFORE_NETWORK_START = 1,
    CONFIG_UPDATE_EVENT_BEFORE_SPACE_ASSEMBLE = 2,
    CONFIG_UPDATE_EVENT_BEFORE_SCEMD_START = 3,
    CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START = 4,
    CONFIG_UPDATE_EVENT_ALL = 5,
};

// One table row. Build 0 runs at every matching event; another build runs
// only for appliances upgraded from a build not above it. A row without a
// step ends the table.
struct CONFIG_UPDATE_STEP {
    uint32_t build;
    int (*step)(void);
    int event;
};

// The release the appliance is upgraded from.
struct CONFIG_UPDATE_INFO {
    int build;
    int smallfix; // -1 when the file has none
    int event;
};

extern "C" {

// Table A: every-run steps, by boot event.
extern const CONFIG_UPDATE_STEP gConfigUpdateBootSteps[];
// Table B: version steps.
extern const CONFIG_UPDATE_STEP gConfigUpdateVersionSteps[];

// Reads the event name and the "buildnumber" / "smallfixnumber" of a
// VERSION-style file: 0, or -1 after logging why.
int ConfigUpdateGetOrigInfo(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo);
// Runs the rows of a table that apply: 0 when no step failed, else -1.
int ConfigUpdateRunSteps(uint32_t build, int event, const CONFIG_UPDATE_STEP *pTable);
}
