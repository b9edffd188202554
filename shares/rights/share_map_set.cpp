// The share rights map brought up to date after a share changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "rights_int.h"
#include "smb/smb_int.h"
#include "vexa/rights.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace shares::internal;

namespace {

constexpr char kMapFormat[] = "\t%s=%s\n";

// The map's writers wait this long for lock_smb, as the share database's do.
constexpr int kLockSeconds = 5;

// The map is made when it is missing or is anything but a regular file.
bool EnsureMap(const char *szMap)
{
    if (VLIBCFileIsRegFile(szMap) == 1) {
        return true;
    }
    if (unlink(szMap) != 0 && errno != ENOENT) {
        rmdir(szMap);
    }
    vlibc::UniqueFd fd(open(szMap, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd || fchmod(fd.get(), 0644) != 0) {
        VLIBC_LOG("Failed to create %s, errno=%m", szMap);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return false;
    }
    return true;
}

// Writes the section under its name: in place of the section of szOld
// (renamed to szName) when there is one, else appended. The pairs copied
// from the share's section of smb.conf go into the map as they stand there,
// as the regeneration of smb.conf carries its old lines: a CR inside a
// value is part of what Samba reads on that line. The map is read as lines
// like smb.conf: the names are checked, as the caller checked the texts it
// set.
bool Put(const char *szMap, const char *szOld, const char *szName, const VLIBC_SZ_HASH *pHash)
{
    const char *rename = std::strcmp(szOld, szName) != 0 ? szName : nullptr;
    int rc = SmbSectionSet(szMap, szOld, rename, pHash, kMapFormat, VLIBC_HERE);
    if (rc == 1) {
        return true;
    }
    if (rc < 0) {
        VLIBC_LOG("Failed to set section on %s:[%s], ret=%d, vexaerr=0x%04X", szMap, szOld, rc,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    rc = SmbSectionAdd(szMap, szName, pHash, kMapFormat, VLIBC_HERE);
    if (rc != 1) {
        VLIBC_LOG("Failed to add section on %s:[%s], ret=%d, vexaerr=0x%04X", szMap, szName, rc,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    return true;
}

bool Remove(const char *szMap, const char *szName)
{
    return VLIBCFileRemoveSection(szMap, szName) >= 0;
}

bool StartsWith(const char *sz, std::string_view prefix)
{
    return std::string_view(sz).starts_with(prefix);
}

// The section the map files a share under: its new name when the record
// renames it, else the old name.
const char *SectionName(const char *szOldName, const VEXA_SHARE *pShare)
{
    return pShare && pShare->szName && std::strcmp(pShare->szName, szOldName) != 0 ? pShare->szName : szOldName;
}

bool IsExternalPath(const char *szPath)
{
    return szPath && (StartsWith(szPath, "/volumeUSB") || StartsWith(szPath, "/volumeSATA"));
}

// Whether the map takes the share of the section, given the section's path
// (NULL: the section has none).
bool Taken(const char *szSection, const char *szPath)
{
    return !szPath || IsExternalPath(szPath) || ShareNameMayBeExternal(szSection, nullptr) == 1;
}

} // namespace

namespace shares::internal {

int ShareMapSetIn(const char *szMap, const char *szSmbConf, const char *szOldName, const VEXA_SHARE *pShare,
                  const char *szGuid)
{
    VLIBC_CHECK_ARG(((void *)0) != szOldName, -1);
    VLIBC_CHECK_ARG(((void *)0) == szGuid || SmbTextIsSafe(szGuid), -1);
    const char *section = SectionName(szOldName, pShare);
    const char *newName = section != szOldName ? section : nullptr;
    const bool indexed = pShare && (pShare->status & VEXA_SHARE_STATUS_MEDIAINDEX);

    vlibc::OwnedHash data;
    const int pairs = SmbSectionRead(szSmbConf, section, 1024, data);
    if (pairs <= 0) {
        VLIBC_LOG("Failed to get %s from %s, ret=%d, errno=0x%04X", section, szSmbConf, pairs,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    if (VLIBCSzHashSetValue(data.ptr(), "display name", section) < 0) {
        return -1;
    }

    const char *path = VLIBCSzHashGetValue(data.get(), "path");
    const bool external = IsExternalPath(path);
    if (!Taken(section, path)) {
        return 0; // an internal share: its rights stay with the volume
    }
    // The share's name becomes a header and the "display name" of the map:
    // a caller's text, which must not end its line.
    if (!SmbTextIsSafe(section)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Failed to set section on %s:[%s], ret=%d, vexaerr=0x%04X", szMap, section, -1,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (!EnsureMap(szMap)) {
        return -1;
    }

    std::string guid = szGuid ? szGuid : "";
    if (external && !szGuid) {
        vlibc::OwnedHash oldSection;
        if (SmbSectionRead(szMap, szOldName, 1024, oldSection) > 0) {
            if (const char *stored = VLIBCSzHashGetValue(oldSection.get(), "guid")) {
                guid = stored;
            }
        }
    }
    vlibc::OwnedHash guidSection(VLIBCSzHashAlloc(1024));
    if (!guidSection || (!guid.empty() && VLIBCSzHashSetValue(guidSection.ptr(), "guid", guid.c_str()) < 0)) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const char *key = guid.empty() ? szOldName : guid.c_str();

    vlibc::OwnedHash existing;
    const int found = SmbSectionRead(szMap, key, 1024, existing);
    if (found < 0) {
        VLIBC_LOG("Failed to get section[%s] from %s, vexaerr=0x%04X", key, szMap,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (found == 0) {
        const char *dataName = guid.empty() ? section : guid.c_str();
        if (!Put(szMap, dataName, dataName, data.get())) {
            return -1;
        }
        // The name's section now only points at the GUID's.
        if (!guid.empty() && guid != section &&
            (!Remove(szMap, section) || !Put(szMap, section, section, guidSection.get()))) {
            return -1;
        }
        return 0;
    }

    const char *wasIndexed = VLIBCSzHashGetValue(existing.get(), "indexed");
    if ((indexed || (wasIndexed && std::strcmp(wasIndexed, "yes") == 0)) &&
        VLIBCSzHashSetValue(data.ptr(), "indexed", "yes") < 0) {
        return -1;
    }
    if (newName && !Remove(szMap, newName)) {
        return -1;
    }
    if (!guid.empty() && guid != szOldName) {
        return Put(szMap, guid.c_str(), guid.c_str(), data.get()) && Put(szMap, szOldName, section, guidSection.get())
                   ? 0
                   : -1;
    }
    return Put(szMap, szOldName, section, data.get()) ? 0 : -1;
}

int ShareMapSetRegenerated(const char *szOldName, const VEXA_SHARE &share)
{
    // The regeneration wrote the share's section with a "path" line of the
    // record's folder (a share always has one), and the section reader
    // finds that section by the name: the record answers whether the map
    // takes the share as the section read back would.
    if (szOldName && share.szPath && share.szPath[0] != '\0' && !Taken(SectionName(szOldName, &share), share.szPath)) {
        return 0;
    }
    return VEXAShareMapSet(szOldName, &share, nullptr);
}

} // namespace shares::internal

int VEXAShareMapSet(const char *szOldName, const VEXA_SHARE *pShare, const char *szGuid)
{
    // The map is read and rewritten whole, after the share update has let
    // lock_smb go: two programs updating shares at once would each write
    // back the map as it was before the other's rewrite. lock_smb, the lock
    // of the Samba files the map copies, is held again from the read of the
    // share's section to the last rewrite.
    if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, kLockSeconds) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK);
        return -1;
    }
    const int rc = ShareMapSetIn(kShareRightMapPath, kSmbConfPath, szOldName, pShare, szGuid);
    if (VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0) {
        VLIBC_ERR(VLIBC_ERR_UNLOCK);
    }
    return rc;
}
