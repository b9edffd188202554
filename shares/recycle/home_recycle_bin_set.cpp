// The recycle-bin switch of the users' home share.
#include "vexa/recycle.h"
#include "vlibc/conf.h"

int VEXAHomeRecycleBinSet(int on)
{
    return VLIBCConfInfoSetKeyValue("enable_homeshare_recyclebin", on == 1 ? "yes" : "no");
}
