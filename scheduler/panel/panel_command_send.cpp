// A panel code to the panel controller or the driver device.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "panel_int.h"
#include "platform/bios.h"
#include "power/power_int.h"
#include "vexa/ebox.h"
#include "vexa/panel.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

using namespace scheduler::internal;

namespace {

// The view carries its own length, so a command may be a NUL byte; it points to string literals,
// which outlive the copies CommandOf returns.
struct PanelCommand {
    int code;
    std::string_view sent;
    useconds_t pauseUs; // before the port is opened
};

// The commands of the serial controller.
constexpr PanelCommand kCommands[] = {
    {0x4002, "4", 0},   {0x4003, "5", 0},   {0x5100, "B", 0},   {0x5101, "@", 0},       {0x5102, "A", 0},
    {0x5200, "8", 0},   {0x5201, ":", 0},   {0x5202, ";", 0},   {0x5203, "7", 0},       {0x5204, "9", 0},
    {0x5205, "LA1", 0}, {0x5206, "LA2", 0}, {0x5207, "LA3", 0}, {0x5301, "3", 1200000}, {0x5302, "2", 600000},
    {0x5400, "1", 0},   {0x5500, "q", 0},   {0x5600, "p", 0},   {0x5700, "s", 0},       {0x5701, "r", 0},
    {0x5800, "u", 0},   {0x5801, "t", 0},
};

// A code outside the table goes by its high byte.
PanelCommand CommandOf(int code)
{
    for (const PanelCommand &c : kCommands) {
        if (c.code == code) {
            return c;
        }
    }
    // For example, 0x0803 is reduced to 0x0800 and sends "8", while 0x1105 is reduced to 0x1100
    // and sends ";".
    switch (code & 0xFF00) {
    case 0x0800:
    case 0x1000:
        return {code, "8", 0};
    case 0x0900:
    case 0x1100:
        return {code, ";", 0};
    default:
        // The explicit length of 1 keeps the NUL byte; a view made from the bare literal would be
        // empty, with no byte to write.
        return {code, std::string_view("\0", 1), 0};
    }
}

int SendSerial(int iCode)
{
    const PanelCommand command = CommandOf(iCode);
    // The wait blocks the caller: 1200000 microseconds for 0x5301 is 1.2 seconds.
    if (command.pauseUs) {
        vlibc::Pause(std::chrono::microseconds(command.pauseUs));
    }
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process. The
    // descriptor is closed on return, so each code opens and sets up the port anew.
    const vlibc::UniqueFd port(open(kPanelUartPath, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!port) {
        VLIBC_LOG_TEXT("open uart2 error, error=(%d)%s", errno, std::strerror(errno));
        return -1;
    }
    uart2_raw_set(port.get());
    if (write(port.get(), command.sent.data(), command.sent.size()) <= 0) {
        VLIBC_LOG_TEXT("write to uart2 error, error=(%d)%s", errno, std::strerror(errno));
        return -1;
    }
    return 0;
}

int SendDriver(int iCode, int iLength, const char *pData)
{
    VPLAT_BIOS_PANEL request{};
    request.code = iCode;
    request.length = iLength;
    if (pData) {
        // The cap leaves the last byte of the buffer for the NUL. The cast relies on
        // VEXAPanelCommandSend having turned negative lengths away, as one would become a huge
        // size.
        const size_t most = static_cast<size_t>(iLength) < sizeof(request.data) - 1 ? static_cast<size_t>(iLength)
                                                                                    : sizeof(request.data) - 1;
        std::strncpy(request.data, pData, most);
    }
    request.data[sizeof(request.data) - 1] = '\0';
    const vlibc::UniqueFd bios(VEXABiosOpen());
    if (!bios) {
        return -1;
    }
    return VPLATBiosIoctl(bios.get(), VPLAT_BIOS_PANEL_SEND, &request);
}

} // namespace

int VEXAPanelCommandSend(int iCode, int iLength, const char *pData)
{
    // Tested before the negative length, so null data with length -1 gives -1, while real data
    // with length -1 gives 0 and sends nothing.
    if (!pData && iLength != 0) {
        return -1;
    }
    if (iLength < 0) {
        return 0;
    }
    // The serial path derives its bytes from the code alone; iLength and pData matter only to the
    // driver.
    return VEXAIsSupportUart2() ? SendSerial(iCode) : SendDriver(iCode, iLength, pData);
}
