#include "vexa/firewall.h"

// Every model lists the FTP passive, printer and camera ranges.
extern "C" int VLIBFirewallPortRangeSupported(void)
{
    return 1;
}
