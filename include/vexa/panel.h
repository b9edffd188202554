// The front panel (status lights and buzzer): each panel event has a 16-bit
// code, sent as a one-character command to the panel controller on the
// second serial port "/dev/ttyS1" where the model has one ("supportuart2"),
// else as a panel request to the hardware driver device.
#pragma once

// Panel codes the system sends.
enum : int {
    VEXA_PANEL_AUTOPOWERON_ENABLED = 0x5700,
    VEXA_PANEL_AUTOPOWERON_DISABLED = 0x5701,
};

extern "C" {

// Sends the panel code (with iLength bytes of data on the driver path): 0
// or -1 on the serial controller, the driver's result otherwise. Data NULL
// with a length other than 0 is refused (-1); a negative length sends
// nothing (0).
int VEXAPanelCommandSend(int iCode, int iLength, const char *pData);
// 1 when "supportuart2" of "/etc.defaults/vexainfo.conf" is "yes", else 0;
// read once per process.
int VEXAIsSupportUart2(void);
}
