// Port definition files of "services.d" as packages leave them: the file
// read with its sections, and each section's ports rendered back.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "vexa/port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    VEXA_SERVICE_CONF *list = nullptr;
    if (VLIBServiceConfGet(path.c_str(), &list) == 0) {
        for (const VEXA_SERVICE_CONF_SECTION *s = list->pSections; s; s = s->next) {
            char ports[1024];
            char protocols[16];
            VLIBServiceConfPortsToStr(s->pDstPorts, ports, sizeof(ports), protocols, sizeof(protocols));
            if (s->pSrcPorts) {
                VLIBServiceConfPortsToStr(s->pSrcPorts, ports, sizeof(ports), protocols, sizeof(protocols));
            }
        }
    }
    VLIBServiceConfFree(list);
    VEXA_SERVICE_CONF_SECTION *sections = nullptr;
    VLIBServiceConfSectionGet(path.c_str(), "global", &sections);
    VLIBServiceConfSectionFree(sections);
    return 0;
}
