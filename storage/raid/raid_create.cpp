// Creating an array with mdadm.
#include <string>
#include <vector>

#include "raid_int.h"
#include "vexa/disk.h"

namespace {

// The command line that the system logs must fit this buffer whole.
constexpr int kCommandBytes = 512;

// What sets one level apart on the mdadm command line. The flags say whether an option applies to
// the level at all; its value or condition still comes from the caller's spec.
struct LevelOptions {
    const char *name = nullptr;
    bool assumeClean = false; // when no resync is asked for
    bool spares = false;      // "-x" of the spare count
    bool layout = false;      // raid10's "-pn2"
};

// Returns false for an unknown level and leaves the options as they were. RAID0 and linear have no
// redundancy, so neither resync nor spares apply to them.
bool OptionsOfLevel(int level, LevelOptions &opts)
{
    switch (level) {
    case RAID_LEVEL_RAID0:
        opts = {"0", false, false, false};
        return true;
    case RAID_LEVEL_RAID1:
        opts = {"1", true, true, false};
        return true;
    case RAID_LEVEL_RAID5:
        opts = {"5", true, true, false};
        return true;
    case RAID_LEVEL_RAID6:
        opts = {"6", true, true, false};
        return true;
    case RAID_LEVEL_RAID10:
        opts = {"10", true, false, true};
        return true;
    case RAID_LEVEL_LINEAR:
        opts = {"linear", false, false, false};
        return true;
    default:
        return false;
    }
}

// The size option when no size is given: a volume being made asks for its
// marker's size, unless a member is too small for it.
std::string MarkerSize(const VLIBC_SZ_LIST *pDevices)
{
    uint64_t markerKiB = 0;
    // An empty result means that no "-z" is passed and mdadm chooses the size from the members.
    if (VEXARaidVolumeMarkerSizeGet(&markerKiB) != 1) {
        return {};
    }
    bool any = false;
    uint64_t smallest = 0;
    for (int i = 0; i < pDevices->count; ++i) {
        uint64_t sectors = 0;
        // A disk whose size cannot be read is left out of the minimum; the flag tells "nothing
        // read yet" from a real size.
        if (VEXADiskSizeGet(VLIBCSzListGet(pDevices, i), &sectors) == 1 && (!any || sectors < smallest)) {
            smallest = sectors;
            any = true;
        }
    }
    // Halving turns sectors into KiB: a smallest member of 2097152 sectors offers 1048576 KiB, and
    // a larger marker is then dropped.
    if (!any || smallest / 2 < markerKiB) {
        return {};
    }
    return std::to_string(markerKiB);
}

} // namespace

// Checks the spec, then builds the command twice: as an argument vector, which is what runs, and
// as one line of text, which is measured and logged. An option added to one has to be added to the
// other. Nothing is run until the text is known to fit.
int VEXARaidCreate(const RAID_CREATE_SPEC *pSpec)
{
    LevelOptions opts;
    // Counted with its own null checks, because it is needed inside the condition that validates
    // the spec.
    const int given = pSpec && pSpec->pDevices ? pSpec->pDevices->count : 0;
    // The device count may fall short of designed plus spare members but not exceed it: with 4
    // designed and 1 spare, 4 devices leave one missing and 6 are refused. At least one device
    // must remain beyond the spares. OptionsOfLevel also fills the options here, so they are valid
    // once this check is passed.
    if (!pSpec || !pSpec->szPath || !pSpec->pDevices || pSpec->spareCount < 0 || pSpec->designedCount <= 0 ||
        pSpec->designedCount + pSpec->spareCount - given < 0 || pSpec->spareCount >= given ||
        !OptionsOfLevel(pSpec->level, opts) || pSpec->dataOffset % 2 != 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int missing = pSpec->designedCount + pSpec->spareCount - given;

    char version[16];
    // Without a version from the caller the metadata format is 1.2.
    if (!vlibc::FormatInto(version, sizeof(version), "%d.%d", pSpec->pMetaVersion ? pSpec->pMetaVersion[0] : 1,
                           pSpec->pMetaVersion ? pSpec->pMetaVersion[1] : 2)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Skips the initial resync, but only where the level has one and the caller did not ask for
    // it.
    const std::string assume = opts.assumeClean && pSpec->resync == 0 ? "--assume-clean" : "";
    // mdadm refuses to create an array of a single device unless it is forced.
    const std::string force = pSpec->designedCount == 1 ? "-f" : "";
    const std::string layout = opts.layout ? "-pn2" : "";
    const std::string spares = opts.spares ? "-x" + std::to_string(pSpec->spareCount) : "";
    // An explicit size is shifted down to the KiB that "-z" expects, so 1073741824 becomes
    // 1048576.
    const std::string size = pSpec->size != 0 ? std::to_string(pSpec->size >> 10) : MarkerSize(pSpec->pDevices);

    std::vector<std::string> argv = {storage::internal::kMdadm, "-C", pSpec->szPath, "-e", version, "-amd"};
    // Options that do not apply are empty strings and must be dropped, or mdadm would receive them
    // as empty arguments.
    const auto option = [&argv](const std::string &opt) {
        if (!opt.empty()) {
            argv.push_back(opt);
        }
    };
    option(assume);
    // Keeps mdadm from stopping to ask for confirmation when a member seems to be in use.
    argv.push_back("-R");
    argv.push_back(std::string("-l") + opts.name);
    option(force);
    argv.push_back("-n" + std::to_string(pSpec->designedCount));
    option(layout);
    option(spares);
    if (!size.empty()) {
        argv.push_back("-z");
        argv.push_back(size);
    }
    // mdadm takes the offset in KiB: an odd sector count was refused above.
    const std::string offset =
        pSpec->dataOffset != 0 ? "--data-offset=" + std::to_string(pSpec->dataOffset / 2) + "K" : "";
    option(offset);
    std::string members;
    for (int i = 0; i < given; ++i) {
        argv.push_back(VLIBCSzListGet(pSpec->pDevices, i));
        members += ' ';
        members += argv.back();
    }
    // The word "missing" holds a place open, so the array is created degraded and can be completed
    // later.
    for (int i = 0; i < missing; ++i) {
        argv.push_back("missing");
        members += " missing";
    }

    std::string sizeOption = size.empty() ? "" : "-z " + size;
    if (!offset.empty()) {
        sizeOption += sizeOption.empty() ? offset : " " + offset;
    }
    // The command as the system has always written it; one that does not
    // fit its buffer would run cut, with members missing.
    char command[kCommandBytes];
    if (!vlibc::FormatInto(command, sizeof(command), "%s -C %s -e %s -amd %s -R -l%s %s -n%d %s %s %s %s%s",
                           storage::internal::kMdadm, pSpec->szPath, version, assume.c_str(), opts.name, force.c_str(),
                           pSpec->designedCount, layout.c_str(), spares.c_str(), sizeOption.c_str(), members.c_str(),
                           storage::internal::kToNull)) {
        VLIBC_LOG("Command to create %s does not fit %d bytes", pSpec->szPath, kCommandBytes);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (!storage::internal::RaidToolRun(argv).Ok()) {
        VLIBC_LOG("Failed to do '%s'", command);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
