// What the panel family shares: the serial line of the panel controller.
#pragma once

namespace scheduler::internal {

inline constexpr const char *kPanelUartPath = "/dev/ttyS1";

// 9600 baud both ways, 8N1, receiver on, modem lines ignored, no hardware
// flow control, no canonical input, echo or signal characters; input and
// output flags as they were. Starts from the port's settings (all zero when
// they cannot be read). 0, or -1 for a negative descriptor.
int uart2_raw_set(int fd);

// Forgets what VEXAIsSupportUart2 read, so that the next call reads the
// setting again (the model's settings of a test).
void PanelUart2Forget();

} // namespace scheduler::internal
