/*
 * Reads the port's termios, changes its speed, control and local flags and writes it back with
 * TCSANOW, which applies them at once without waiting for pending output.
 */
#include <termios.h>

#include "panel_int.h"

namespace scheduler::internal {

int uart2_raw_set(int fd)
{
    if (fd < 0) {
        return -1;
    }
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) {
        tio = termios{};
    }
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_lflag = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0 ? 0 : -1;
}

} // namespace scheduler::internal
