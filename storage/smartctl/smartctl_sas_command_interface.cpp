// The command interface of SAS disks, which this system does not drive.
#include "vexa/smartctl.h"

int sas_command_interface(int fd, int iCmd, unsigned char *pbBuf)
{
    (void)fd;
    (void)iCmd;
    (void)pbBuf;
    return -1;
}
