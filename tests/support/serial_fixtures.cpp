// The serial port of the simulated appliance (serial_fixtures.h).
#include "serial_fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vexasim.h"

namespace vexasim {

namespace {

constexpr const char *kPtsDir = "/dev/pts";

} // namespace

// Each step that fails puts its reason in why_ and returns with master_ still -1, so Ok() is
// false; master_ is set last, once the bind mount stands.
SerialPort::SerialPort(std::string path) : path_(std::move(path))
{
    Appliance::MakeDirs(kPtsDir);
    // A devpts instance of the appliance's mount namespace: its terminals
    // are nobody else's.
    if (mount("devpts", kPtsDir, "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620") != 0 &&
        errno != EBUSY) {
        why_ = std::string("mount devpts: ") + std::strerror(errno);
        return;
    }
    // Opened inside the mounted instance, so that the number asked for below names a terminal
    // under kPtsDir.
    const int master = open("/dev/pts/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        why_ = std::string("open ptmx: ") + std::strerror(errno);
        return;
    }
    // The slave side starts locked and cannot be opened until TIOCSPTLCK is given 0. A number of 3
    // leads to "/dev/pts/3".
    int unlock = 0;
    int number = -1;
    if (ioctl(master, TIOCSPTLCK, &unlock) != 0 || ioctl(master, TIOCGPTN, &number) != 0) {
        why_ = std::string("pty: ") + std::strerror(errno);
        close(master);
        return;
    }
    const std::string slavePath = std::string(kPtsDir) + "/" + std::to_string(number);
    // A bind mount needs an existing file to cover.
    Appliance::WriteFile(path_, "", 0600);
    if (mount(slavePath.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why_ = std::string("bind ") + slavePath + ": " + std::strerror(errno);
        close(master);
        return;
    }
    bound_ = true;
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
}

SerialPort::~SerialPort()
{
    if (slave_ >= 0) {
        close(slave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
    // Detaching works even while a program still holds the port open.
    if (bound_) {
        umount2(path_.c_str(), MNT_DETACH);
    }
}

std::string SerialPort::Read(int timeoutMs)
{
    std::string bytes;
    pollfd p{master_, POLLIN, 0};
    int wait = timeoutMs;
    while (poll(&p, 1, wait) == 1 && (p.revents & POLLIN)) {
        char buf[256];
        const ssize_t n = read(master_, buf, sizeof(buf));
        if (n <= 0) {
            break;
        }
        bytes.append(buf, static_cast<size_t>(n));
        // After the first bytes, 50 ms of silence ends the read. With timeoutMs 1000 and a single
        // burst at 900 ms, it returns at about 950 ms; a steady sender can hold it past timeoutMs.
        wait = 50;
    }
    return bytes;
}

struct termios SerialPort::Settings() const
{
    // Zeroed, so a failed tcgetattr yields all-zero settings.
    struct termios tio {};
    tcgetattr(slave_, &tio);
    return tio;
}

} // namespace vexasim
