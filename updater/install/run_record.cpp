// The record of a run in progress beside the copies it saved of the images
// it is about to replace. The copies stay after every run (the x86 and UBI
// ones) or may come from anywhere (a patch folder reused from another
// appliance), so only this record tells a later run that the partition or
// the flash no longer holds what the copies were taken from.
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include "install_int.h"
#include "run/run_int.h"
#include "status/status_int.h"
#include "updt/analysis.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace updater::internal {
namespace {

constexpr std::string_view kPatchKey = "patch=";
constexpr std::string_view kInstalledKey = "installed=";
constexpr std::string_view kPlannedKey = "image=";
constexpr std::string_view kCopyKey = "copy=";
constexpr std::string_view kAbsentKey = "none=";
constexpr std::string_view kEndKey = "end=";
constexpr std::size_t kReadChunk = 65536;
// A record of up to 16 rows with their copies is a few hundred bytes: a
// larger file is no record of this program's.
constexpr uint64_t kRecordMax = 16384;

// The CRC-32 of zlib and gzip: reflected, polynomial 0xEDB88320, all ones
// in and out. The 12.5 MB of a RedBoot flash's copies are read back whole
// for the record: libdeflate folds them with the processor's carry-less
// multiply where it has one, several times as fast as zlib's tables.
uint32_t CrcUpdate(uint32_t crc, const char *data, std::size_t size)
{
    return libdeflate_crc32(crc, data, size);
}

uint32_t CrcOfText(std::string_view text)
{
    return CrcUpdate(0, text.data(), text.size());
}

std::string Field(const char *szFile, const char *szKey)
{
    char value[64] = {};
    if (VLIBCFileGetKeyValue(szFile, szKey, value, sizeof(value), 0) <= 0) {
        return "";
    }
    return value;
}

// Decimal digits as the writer gives them: no sign, no leading zero.
template <typename T> bool Number(std::string_view text, T *pValue)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *pValue);
    return ec == std::errc() && end == text.data() + text.size();
}

// "<size> <crc> <name>": the name last, as a partition's may hold blanks.
bool ParseCopy(std::string_view text, RunRecord::Copy *pCopy)
{
    const std::size_t first = text.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    if (second == std::string_view::npos || second + 1 >= text.size()) {
        return false;
    }
    pCopy->name.assign(text.substr(second + 1));
    return Number(text.substr(0, first), &pCopy->size) &&
           Number(text.substr(first + 1, second - first - 1), &pCopy->crc);
}

// The size and CRC of an open file's bytes from where it stands, read up to
// one byte past `limit`: false when it cannot be read or holds more.
bool SizeAndCrcOf(int fd, uint64_t limit, uint64_t *pSize, uint32_t *pCrc)
{
    std::string buf(kReadChunk, '\0');
    uint32_t crc = 0;
    uint64_t size = 0;
    for (;;) {
        const ssize_t got = read(fd, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        crc = CrcUpdate(crc, buf.data(), static_cast<std::size_t>(got));
        size += static_cast<uint64_t>(got);
        if (size > limit) {
            errno = EFBIG;
            return false;
        }
    }
    *pSize = size;
    *pCrc = crc;
    return true;
}

bool Listed(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

vlibc::UniqueFd OpenPlainFile(const std::string &path, uint64_t *pSize)
{
    // A FIFO opened without O_NONBLOCK waits for a writer that never comes;
    // a link may lead to a device or to a file outside the folder.
    vlibc::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0) {
        return vlibc::UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return vlibc::UniqueFd();
    }
    if (pSize != nullptr) {
        *pSize = static_cast<uint64_t>(st.st_size);
    }
    return fd;
}

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool FileSizeAndCrc(const std::string &path, uint64_t limit, uint64_t *pSize, uint32_t *pCrc)
{
    uint64_t size = 0;
    const vlibc::UniqueFd fd = OpenPlainFile(path, &size);
    return fd && size <= limit && SizeAndCrcOf(fd.get(), limit, pSize, pCrc);
}

bool DeviceCrc(const char *szDevice, uint64_t length, uint32_t *pCrc)
{
    const vlibc::UniqueFd fd(open(szDevice, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    std::string buf(kReadChunk, '\0');
    uint32_t crc = 0;
    for (uint64_t done = 0; done < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(buf.size(), length - done));
        const ssize_t got = read(fd.get(), buf.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        crc = CrcUpdate(crc, buf.data(), static_cast<std::size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    *pCrc = crc;
    return true;
}

std::string RunRecordText(const RunRecord &record)
{
    std::string text;
    text.append(kPatchKey).append(record.patchBuild).append("\n");
    text.append(kInstalledKey).append(record.installedBuild).append("\n");
    for (const std::string &name : record.planned) {
        text.append(kPlannedKey).append(name).append("\n");
    }
    for (const std::string &name : record.absent) {
        text.append(kAbsentKey).append(name).append("\n");
    }
    for (const RunRecord::Copy &copy : record.copies) {
        text.append(kCopyKey)
            .append(std::to_string(copy.size))
            .append(" ")
            .append(std::to_string(copy.crc))
            .append(" ")
            .append(copy.name)
            .append("\n");
    }
    const uint32_t crc = CrcOfText(text);
    text.append(kEndKey).append(std::to_string(crc)).append("\n");
    return text;
}

std::optional<RunRecord> RunRecordParse(std::string_view text)
{
    RunRecord record;
    std::size_t at = 0;
    bool patch = false, installed = false;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = text.substr(at, nl - at);
        if (line.substr(0, kEndKey.size()) == kEndKey) {
            // The last line closes the record with the CRC of all before it:
            // a record cut short or changed anywhere is no record.
            uint32_t crc = 0;
            if (nl + 1 != text.size() || !patch || !installed || !Number(line.substr(kEndKey.size()), &crc) ||
                crc != CrcOfText(text.substr(0, at))) {
                return std::nullopt;
            }
            return record;
        }
        if (!patch && line.substr(0, kPatchKey.size()) == kPatchKey) {
            record.patchBuild.assign(line.substr(kPatchKey.size()));
            patch = true;
        } else if (patch && !installed && line.substr(0, kInstalledKey.size()) == kInstalledKey) {
            record.installedBuild.assign(line.substr(kInstalledKey.size()));
            installed = true;
        } else if (installed && line.substr(0, kPlannedKey.size()) == kPlannedKey) {
            record.planned.emplace_back(line.substr(kPlannedKey.size()));
        } else if (installed && line.substr(0, kAbsentKey.size()) == kAbsentKey) {
            record.absent.emplace_back(line.substr(kAbsentKey.size()));
        } else if (installed && line.substr(0, kCopyKey.size()) == kCopyKey) {
            RunRecord::Copy copy;
            if (!ParseCopy(line.substr(kCopyKey.size()), &copy)) {
                return std::nullopt;
            }
            record.copies.push_back(std::move(copy));
        } else {
            return std::nullopt;
        }
        at = nl + 1;
    }
    return std::nullopt;
}

RunRecord RunRecordOfThisRun()
{
    RunRecord record;
    record.patchBuild = Field(PatchPath("VERSION").c_str(), "buildnumber");
    record.installedBuild = Field(SZF_UPDT_SYS_VERSION, "buildnumber");
    return record;
}

std::string RunRecordPath(const std::string &dir)
{
    return dir + "/" + kRunRecordName;
}

bool RunRecordTakeCopy(const std::string &dir, RunRecord::Copy *pCopy)
{
    const std::string path = dir + "/" + pCopy->name;
    const vlibc::UniqueFd fd = OpenPlainFile(path, nullptr);
    if (!fd || !SizeAndCrcOf(fd.get(), UINT64_MAX, &pCopy->size, &pCopy->crc)) {
        VLIBC_LOG("fail to read back the saved copy %s [%m]", path.c_str());
        return false;
    }
    return true;
}

bool RunRecordWrite(const std::string &dir, const RunRecord &record)
{
    const std::string path = RunRecordPath(dir);
    // The copies are complete on the disk before the record says so: one
    // sync of the volume makes them and the folder that holds them last.
    // The record is written after it, so that no cut leaves its temporary
    // file lasting beside them.
    if (vlibc::SyncFileSystemOf(dir.c_str()) != 0) {
        VLIBC_LOG("fail to write the record of the run %s [%m]", path.c_str());
        return false;
    }
    vlibc::ScratchFile scratch(path + ".XXXXXX");
    // Synced and closed before the rename, where a lost write still shows.
    if (!scratch.Ok() || !scratch.Write(RunRecordText(record)) || fsync(scratch.Fd()) != 0 || !scratch.CloseFd()) {
        VLIBC_LOG("fail to write the record of the run %s [%m]", path.c_str());
        return false;
    }
    if (vlibc::LastingRename(-1, scratch.c_str(), path.c_str()) != 0) {
        VLIBC_LOG("fail to write the record of the run %s [%m]", path.c_str());
        return false;
    }
    scratch.Keep();
    return true;
}

std::optional<RunRecord> RunRecordRead(const std::string &dir)
{
    const std::string path = RunRecordPath(dir);
    uint64_t size = 0;
    const vlibc::UniqueFd fd = OpenPlainFile(path, &size);
    if (!fd) {
        if (errno != ENOENT) {
            VLIBC_LOG("%s is no plain file: no run is taken to have stopped [%m]", path.c_str());
        }
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(std::min(size, kRecordMax)) + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    std::optional<RunRecord> record = got <= kRecordMax ? RunRecordParse(text) : std::nullopt;
    if (!record) {
        VLIBC_LOG("%s is not a whole record: no run is taken to have stopped", path.c_str());
    }
    return record;
}

StoppedRun RunRecordCheck(const std::string &dir, uint64_t maxCopy, RunRecord *pRecord)
{
    std::optional<RunRecord> record = RunRecordRead(dir);
    if (!record) {
        return StoppedRun::None;
    }
    const std::string path = RunRecordPath(dir);
    const RunRecord now = RunRecordOfThisRun();
    if (record->installedBuild != now.installedBuild) {
        VLIBC_LOG("%s is the record of a run on build [%s], this system is build [%s]: its copies are not taken",
                  path.c_str(), record->installedBuild.c_str(), now.installedBuild.c_str());
        return StoppedRun::None;
    }
    *pRecord = std::move(*record);
    // Each name once, each copy a file of the folder itself: a record that
    // vouches for a file elsewhere vouches for nothing this run saved.
    std::vector<std::string> seen;
    for (const RunRecord::Copy &copy : pRecord->copies) {
        if (!IsPlainName(copy.name) || Listed(seen, copy.name) || Listed(pRecord->absent, copy.name)) {
            VLIBC_LOG("%s names the copy [%s] more than once or outside its folder", path.c_str(), copy.name.c_str());
            return StoppedRun::CopiesDamaged;
        }
        seen.push_back(copy.name);
    }
    for (const RunRecord::Copy &copy : pRecord->copies) {
        uint64_t size = 0;
        uint32_t crc = 0;
        const std::string file = dir + "/" + copy.name;
        if (copy.size > maxCopy || !FileSizeAndCrc(file, copy.size, &size, &crc) || size != copy.size ||
            crc != copy.crc) {
            VLIBC_LOG("the copy %s is not the one the stopped run of build [%s] saved", file.c_str(),
                      pRecord->patchBuild.c_str());
            return StoppedRun::CopiesDamaged;
        }
    }
    VLIBC_LOG("an update to build [%s] stopped before it finished: its record %s vouches for its copies",
              pRecord->patchBuild.c_str(), path.c_str());
    return StoppedRun::CopiesWhole;
}

uint32_t TextCrc(std::string_view text)
{
    return CrcOfText(text);
}

const RunRecord::Copy *RunRecordCopyOf(const RunRecord &record, const std::string &name)
{
    for (const RunRecord::Copy &copy : record.copies) {
        if (copy.name == name) {
            return &copy;
        }
    }
    return nullptr;
}

bool RunRecordRefuse(const std::string &dir, const char *szWhy)
{
    const std::string path = RunRecordPath(dir);
    VLIBC_LOG("%s cannot be trusted: %s", path.c_str(), szWhy);
    const std::string text = "The update stopped: the record of an interrupted update, " + path +
                             ", cannot be trusted (" + szWhy + "). Remove " + path +
                             " and start the update again: the installed images are then saved anew.";
    VLIBC_LOG("%s", text.c_str());
    ExtraMsgSet(text.c_str());
    return false;
}

bool RunRecordRemove(const std::string &dir)
{
    const std::string path = RunRecordPath(dir);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        VLIBC_LOG("fail to remove the record of the run %s [%m]", path.c_str());
        return false;
    }
    if (vlibc::SyncFolderOf(path.c_str()) != 0 && errno != ENOENT) {
        VLIBC_LOG("fail to remove the record of the run %s [%m]", path.c_str());
        return false;
    }
    return true;
}

} // namespace updater::internal
