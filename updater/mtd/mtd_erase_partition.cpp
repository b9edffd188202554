// Erases a whole MTD partition.
#include "mtd_int.h"
#include "updt/mtd.h"

int VEXAMTDErasePartition(const char *szDevPath)
{
    return updater::internal::WholeDeviceCall(__func__, szDevPath, MEMERASE, "erase");
}
