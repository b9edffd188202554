// The record of a run in progress beside the copies it saved of the images
// it is about to replace. The copies stay after every run (the x86 and UBI
// ones) or may come from anywhere (a patch folder reused from another
// appliance), so only this record tells a later run that the partition or
// the flash no longer holds what the copies were taken from.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include "install_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "vlibc/file.h"
#include "vlibc/file_read.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace updater::internal {
namespace {

constexpr std::string_view kPatchKey = "patch=";
constexpr std::string_view kInstalledKey = "installed=";
constexpr std::string_view kPlannedKey = "image=";
constexpr std::string_view kCopyKey = "copy=";
constexpr std::string_view kEndKey = "end=";
constexpr std::size_t kReadChunk = 65536;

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

// The folder's own entry made durable: a rename or unlink in it survives a
// power cut only then.
bool SyncFolder(const std::string &dir)
{
    const vlibc::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && fsync(fd.get()) == 0;
}

// The size and CRC of an open file's bytes from where it stands.
bool SizeAndCrcOf(FILE *file, uint64_t *pSize, uint32_t *pCrc)
{
    std::string buf(kReadChunk, '\0');
    uint32_t crc = 0;
    uint64_t size = 0;
    std::size_t got = 0;
    while ((got = std::fread(buf.data(), 1, buf.size(), file)) > 0) {
        crc = CrcUpdate(crc, buf.data(), got);
        size += got;
    }
    if (std::ferror(file)) {
        return false;
    }
    *pSize = size;
    *pCrc = crc;
    return true;
}

} // namespace

bool FileSizeAndCrc(const std::string &path, uint64_t *pSize, uint32_t *pCrc)
{
    const vlibc::UniqueFile file(std::fopen(path.c_str(), "rbe"));
    return file && SizeAndCrcOf(file.get(), pSize, pCrc);
}

std::string RunRecordText(const RunRecord &record)
{
    std::string text;
    text.append(kPatchKey).append(record.patchBuild).append("\n");
    text.append(kInstalledKey).append(record.installedBuild).append("\n");
    for (const std::string &name : record.planned) {
        text.append(kPlannedKey).append(name).append("\n");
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
    // The copies are complete on the disk before the record says so.
    const vlibc::UniqueFile file(std::fopen(path.c_str(), "rbe"));
    if (!file || !SizeAndCrcOf(file.get(), &pCopy->size, &pCopy->crc) || fsync(fileno(file.get())) != 0) {
        VLIBC_LOG("fail to read back the saved copy %s [%m]", path.c_str());
        return false;
    }
    return true;
}

bool RunRecordWrite(const std::string &dir, const RunRecord &record)
{
    const std::string path = RunRecordPath(dir);
    vlibc::ScratchFile scratch(path + ".XXXXXX");
    if (!scratch.Ok() || !scratch.Write(RunRecordText(record)) || fsync(scratch.Fd()) != 0 || !scratch.CloseFd() ||
        rename(scratch.c_str(), path.c_str()) != 0) {
        VLIBC_LOG("fail to write the record of the run %s [%m]", path.c_str());
        return false;
    }
    scratch.Keep();
    if (!SyncFolder(dir)) {
        VLIBC_LOG("fail to write the record of the run %s [%m]", path.c_str());
        return false;
    }
    return true;
}

StoppedRun RunRecordCheck(const std::string &dir, RunRecord *pRecord)
{
    const std::string path = RunRecordPath(dir);
    const std::optional<std::string> text = vlibc::ReadFile(path.c_str());
    if (!text) {
        return StoppedRun::None;
    }
    std::optional<RunRecord> record = RunRecordParse(*text);
    if (!record) {
        VLIBC_LOG("%s is not a whole record: no run is taken to have stopped", path.c_str());
        return StoppedRun::None;
    }
    const RunRecord now = RunRecordOfThisRun();
    if (record->installedBuild != now.installedBuild) {
        VLIBC_LOG("%s is the record of a run on build [%s], this system is build [%s]: its copies are not taken",
                  path.c_str(), record->installedBuild.c_str(), now.installedBuild.c_str());
        return StoppedRun::None;
    }
    for (const RunRecord::Copy &copy : record->copies) {
        uint64_t size = 0;
        uint32_t crc = 0;
        if (!FileSizeAndCrc(dir + "/" + copy.name, &size, &crc) || size != copy.size || crc != copy.crc) {
            VLIBC_LOG("the copy %s/%s is not the one the stopped run of build [%s] saved", dir.c_str(),
                      copy.name.c_str(), record->patchBuild.c_str());
            return StoppedRun::CopiesDamaged;
        }
    }
    VLIBC_LOG("an update to build [%s] stopped before it finished: the copies it saved in %s are kept",
              record->patchBuild.c_str(), dir.c_str());
    *pRecord = std::move(*record);
    return StoppedRun::CopiesWhole;
}

bool RunRecordRemove(const std::string &dir)
{
    const std::string path = RunRecordPath(dir);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        VLIBC_LOG("fail to remove the record of the run %s [%m]", path.c_str());
        return false;
    }
    if (!SyncFolder(dir) && errno != ENOENT) {
        VLIBC_LOG("fail to remove the record of the run %s [%m]", path.c_str());
        return false;
    }
    return true;
}

} // namespace updater::internal
