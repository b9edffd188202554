// The domain's private files as the domain tools, an older release or
// another program left them ("domain_list", "kdc_ip", "pdc_ip",
// "trust_domain_info", "workgroup", a list worker's pid file), read by the
// functions that take names and addresses from them. The first byte picks
// the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "join/join_int.h"
#include "vlibc/owner.h"

namespace {

using namespace shares::internal;

bool Terminated(const char *buf, size_t size)
{
    return strnlen(buf, size) < size;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs(kWinsPrivateDir);
    vexasim::Appliance::MakeDirs("/etc.defaults");
    vexasim::Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supporttrustdomain=\"yes\"\n");
    vexasim::Appliance::WriteFile(kSmbConfPath, "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.COM\n\tworkgroup=EXAMPLE\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t which = in.Byte();
    const std::string_view text = in.Rest();
    switch (which % 6) {
    case 0: {
        fuzz::WriteBytes(kWinsDomainListPath, text.data(), text.size());
        vlibc::OwnedList list(VLIBCSzListAlloc(512));
        if (VLIBWinsGetAllTrustDomain(list.ptr()) == 0) {
            for (int i = 0; i < list.get()->count; ++i) {
                if (!DomainNameIsValid(VLIBCSzListGet(list.get(), i))) {
                    std::abort();
                }
            }
        }
        break;
    }
    case 1: {
        fuzz::WriteBytes(kWinsKdcIpPath, text.data(), text.size());
        char kdc[64];
        if (VEXAWinIGetKDCIP(kdc, sizeof(kdc)) == 1 && (!Terminated(kdc, sizeof(kdc)) || !DomainDcListIsValid(kdc))) {
            std::abort();
        }
        break;
    }
    case 2: {
        fuzz::WriteBytes(kWinsPdcIpPath, text.data(), text.size());
        char pdc[VEXA_WINS_PDC_IP_SIZE];
        if (VLIBWinsGetPdcIp(pdc) == 1 && (!Terminated(pdc, sizeof(pdc)) || std::strchr(pdc, ':'))) {
            std::abort();
        }
        break;
    }
    case 3: {
        fuzz::WriteBytes(kWinsTrustDomainInfoPath, text.data(), text.size());
        char name[256];
        if (VLIBWinsTrustDomainFQDNGet("TRUSTED", name, sizeof(name)) == 0 && !DomainNameIsValid(name)) {
            std::abort();
        }
        if (VLIBWinsTrustDomainNameGet("trusted.com", name, sizeof(name)) == 0 && !DomainNameIsValid(name)) {
            std::abort();
        }
        break;
    }
    case 4: {
        fuzz::WriteBytes(kWorkgroupPath, text.data(), text.size());
        char name[16];
        if (WINIReadADSWorkgroup(name, sizeof(name)) == 0 && !DomainNameIsValid(name)) {
            std::abort();
        }
        break;
    }
    default: {
        fuzz::WriteBytes(kWinsDomainUserPidPath, text.data(), text.size());
        // No process of the machine is this worker: whatever the file
        // says, nothing is taken for one.
        if (WinsWorkerPid(kWinsDomainUserPidPath, kWinsUserWorkerName) != 0) {
            std::abort();
        }
        break;
    }
    }
    fuzz::ForgetLog();
    return 0;
}
