// The simulated kernel: the table through which the platform layer's calls
// reach the models (include/platform/sim_kernel.h). Linking this library
// whole defines it; a program without it keeps the real calls alone.
#include "platform/sim_kernel.h"

#include "model_int.h"

namespace platform::internal {

extern const SimKernel kSimKernel = {
    .mtdIoctl = MtdModelIoctl,
    .mtdWrite = MtdModelWrite,
    .mtdSync = MtdModelSync,
    .mtdBufferCall = MtdModelBufferCall,
    .ataIoctl = AtaModelIoctl,
    .mdIoctl = MdModelIoctl,
    .mdDeviceGet = MdModelDeviceGet,
    .biosIoctl = BiosModelCall,
    .pmGpioWrite = PmGpioModelRequest,
    .timeZoneSet = TimeZoneModelSet,
    .aclSupport = AclModelSupport,
    .resourceFork = ForkModelPath,
    .netifFlags = NetIfModelFlags,
    .netifVlan = NetIfModelVlan,
};

} // namespace platform::internal
