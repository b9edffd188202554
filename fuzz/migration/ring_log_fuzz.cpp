// A ring log of an older release as the disk may hold it, converted to the
// text log: the header, records that wrap or run past the end, and record
// bodies whose fields and texts claim more than they hold. The catalogue
// knows a few events, so that records reach the line writer and the
// parameter marks are filled.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/migration.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    for (const char *dir :
         {"/usr/vexa", "/usr/vexa/vexasdk", "/usr/vexa/vexasdk/texts", "/usr/vexa/vexasdk/texts/enu"}) {
        mkdir(dir, 0755);
    }
    constexpr char kCatalogue[] = "[11100000]\n"
                                  "11100003=User [@1] logged in from [@2]\n"
                                  "11100004=@1@2@3@4@1@2@3@4@@1\n"
                                  "[0]\n"
                                  "0=Event zero @4\n";
    fuzz::WriteBytes("/usr/vexa/vexasdk/texts/enu/events", kCatalogue, sizeof(kCatalogue) - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnterAppliance();
    fuzz::WriteBytes("/var/log/vexasys.log", data, size);
    UpdateLogToText();
    unlink("/var/log/vexasys.log");
    unlink("/var/log/vexalog/vexasys.log");
    fuzz::ForgetLog();
    return 0;
}
