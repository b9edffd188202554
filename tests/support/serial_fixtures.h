// A serial port of the simulated appliance ("/dev/ttyS1", say): the slave
// side of a pseudo-terminal of a devpts instance of the appliance's own,
// bound at the port's path, so that the code opens and sets up a real
// terminal. The test holds the master side and reads what was sent, and
// reads the line settings the code left. Make it inside an appliance.
#pragma once

#include <termios.h>

#include <string>

namespace vexasim {

class SerialPort {
public:
    explicit SerialPort(std::string path = "/dev/ttyS1");
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // False when the port could not be made (Why() says why).
    bool Ok() const { return master_ >= 0; }
    const std::string &Why() const { return why_; }

    // The bytes sent to the port so far: waits up to timeoutMs for the
    // first, then takes what follows at once.
    std::string Read(int timeoutMs = 1000);
    // The line settings of the port as they stand.
    struct termios Settings() const;

private:
    std::string path_;
    std::string why_;
    int master_ = -1;
    int slave_ = -1; // kept open, so that the settings and sent bytes stay
    bool bound_ = false;
};

} // namespace vexasim
