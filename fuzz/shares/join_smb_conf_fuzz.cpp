// smb.conf as an administrator, an older release or another program left
// it, rewritten for a join and for a leave: whatever it held, a rewrite
// that succeeds leaves a "[global]" whose pairs the file can hold (those
// kept as they stood, a CR inside one included; the workgroup it set with
// no line break at all), and whose comment lines (read as keys beginning
// with ';' or '#') give keys its old "[global]" had: none moved in from
// the lines after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "join/join_int.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

using namespace shares::internal;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs(kWinsPrivateDir);
    vexasim::Appliance::WriteFile(kWorkgroupPath, "Workgroup: EXAMPLE\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view text = in.Rest();
    fuzz::WriteBytes(kSmbConfPath, text.data(), text.size());
    std::string name = "workgroup";
    std::string user = "admin";
    std::string password = "pw";
    VEXA_WIN_JOIN join = {};
    join.mode = mode & 1 ? VEXA_WIN_JOIN_DOMAIN : VEXA_WIN_JOIN_WORKGROUP;
    join.szName = name.data();
    join.szUser = user.data();
    join.szPassword = password.data();
    std::snprintf(join.szFQDN, sizeof(join.szFQDN), "%s", mode & 2 ? "EXAMPLE.COM" : "");
    std::snprintf(join.szDCList, sizeof(join.szDCList), "%s", mode & 4 ? "10.0.0.1,*" : "");
    vlibc::OwnedHash before;
    const bool readBefore = SmbSectionRead(kSmbConfPath, kSmbGlobalSection, 1024, before) >= 0;
    if (ErrWINISmbConfModify1(&join, (mode & 8) != 0, (mode & 16) != 0) == 0 && readBefore) {
        vlibc::OwnedHash after;
        if (SmbSectionRead(kSmbConfPath, kSmbGlobalSection, 1024, after) <= 0) {
            std::abort();
        }
        vlibc::OwnedList keys(VLIBCSzListAlloc(512));
        if (!keys || VLIBCSzHashEnumKey(after.get(), keys.ptr()) < 0) {
            return 0;
        }
        for (int i = 0; i < keys.get()->count; ++i) {
            const char *key = VLIBCSzListGet(keys.get(), i);
            const char *value = VLIBCSzHashGetValue(after.get(), key);
            // Only the key is compared: of the old lines giving one key,
            // those indented (no comment to the writer) are dropped, so the
            // value read last may be another one of them.
            if (key[0] == ';' || key[0] == '#') {
                if (!VLIBCSzHashGetValue(before.get(), key)) {
                    std::abort();
                }
            } else if (!SmbLineTextIsSafe(key) || (value && !SmbLineTextIsSafe(value))) {
                std::abort();
            }
        }
        const char *workgroup = VLIBCSzHashGetValue(after.get(), "workgroup");
        if (!workgroup || !SmbTextIsSafe(workgroup)) {
            std::abort();
        }
    }
    fuzz::ForgetLog();
    return 0;
}
