// An installed x86 appliance and a sample upgrade patch for it, as the
// whole-update tests and the demonstration use them. Call inside an
// appliance.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vexasim.h"

namespace vexasim {

// A release of the system, as its VERSION file names it.
struct X86Release {
    std::string unique = "vexa_x86_nas4";
    int major = 6;
    int minor = 2;
    int phase = 4;
    int build = 25426;
};

// The boot images of the boot partition and of the patch: file name to
// bytes ("zImage", "rd.bin", "vendor").
using BootImages = std::map<std::string, std::string>;

// What the sample patch carries.
struct SamplePatchSpec {
    X86Release release{"vexa_x86_nas4", 6, 2, 4, 25556};
    BootImages images = {{"zImage", "kernel of build 25556\n"},
                         {"rd.bin", "ramdisk of build 25556\n"},
                         {"vendor", "vendor data of build 25556\n"}};
    // Files of the system archive "hda1.tgz": path inside it to bytes.
    std::map<std::string, std::string> archive = {
        {"etc.defaults/VERSION", "buildnumber=\"25556\"\n"},
        {"usr/vexa/bin/hello", "the new release\n"},
    };
    // Bytes of one extra file in the archive, to make it large (0: none).
    long long padBytes = 0;
    // "extractsize" in KB; -1 takes the unpacked archive's size.
    long long extractKb = -1;
    long long packageKb = 100;
    bool packages = true;
    bool indexdb = true;
    bool hdpack = true;
};

// Where the sample patch is unpacked, as the updater beside it finds it.
inline constexpr const char *kSamplePatchDir = "/volume1/upd@te";

// The installed system: "/etc.defaults/VERSION", the model identity in
// "/etc.defaults/vexainfo.conf", "/initrd" (not a network install), the
// USB-boot switch and install flag, the partitioning tool's answer for a
// large system partition, and "/volume1" as a read-write volume.
void WriteInstalledX86System(Appliance &app, const X86Release &installed = X86Release{});

// The VERSION text of a patch.
std::string PatchVersionText(const X86Release &release, long long extractKb, long long packageKb);

// Writes the patch into `dir` (VERSION, images, checksum.vexa, the xz
// "hda1.tgz", "packages", "indexdb.tgz", "vexahdpack_img.tgz") and links
// the updater beside them. Returns the unpacked archive (the tar's bytes).
std::string WriteSamplePatch(const Appliance &app, const std::string &dir, const SamplePatchSpec &spec = {});

// Writes images and their checksum list onto the boot partition at
// `devPath` (mounted for the time of the writing).
void WriteBootPartition(const std::string &devPath, const BootImages &images);

// Every file of a folder tree, relative path to bytes ("" when missing).
std::map<std::string, std::string> ReadTree(const std::string &dir);

// Writes into `dir` the copies an earlier release (build 24922) left of
// its boot images, with the checksum list they pass. Returns the files
// written, the list included.
std::map<std::string, std::string> WriteEarlierReleaseCopies(const std::string &dir);

// The updater's record of a run in progress that it keeps beside the
// copies it saved ("run.record" in "vexab@ckup" or "b@ckup"): the builds,
// the images planned and each copy in `dir` with its size and CRC-32, then
// the CRC-32 of those lines. Returns the record's bytes.
std::string WriteRunRecord(const std::string &dir, const std::string &patchBuild, const std::string &installedBuild,
                           const std::vector<std::string> &planned, const std::vector<std::string> &copies);
// The boot partition's files, read with the partition mounted for the time
// of the reading.
std::map<std::string, std::string> ReadBootPartition(const std::string &devPath);

} // namespace vexasim
