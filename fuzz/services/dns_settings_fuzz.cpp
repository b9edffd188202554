// The DNS mode of a settings file and server lists as they come from the
// administrator, one server a line, with the static list's text made in
// memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dns/dns_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace services::internal;
    DnsModeIsStatic(fuzz::MemoryFile(data, size).c_str());
    const std::string text(reinterpret_cast<const char *>(data), size);
    vlibc::OwnedList list(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (list && VLIBCStrSep(text.c_str(), "\n", list.ptr()) >= 0 && DnsServerListOk(list.get())) {
        DnsStaticListText(list.get());
    }
    return 0;
}
