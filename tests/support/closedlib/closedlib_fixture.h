// The appliance's closed libraries in the simulated appliance: the doubles
// of the SSD-cache library and of the high-availability library (built in
// this folder) at their paths, their scripted answers and their call logs.
// Call these inside an entered appliance.
#pragma once

#include <string>
#include <vector>

namespace vexasim::closedlib {

// The high-availability library as a whole, without its set-up entry
// "HAEnvPathInit", or with nothing but that entry.
enum class HaVariant { Full, WithoutEnvInit, EnvInitOnly };

// Places the high-availability double at "/usr/vexa/vexaha/lib/libvexaha.so".
void InstallHaLibrary(HaVariant variant = HaVariant::Full);
// Places the SSD-cache double at "/lib/libvexaflashcache.so" (the
// appliance's "/usr/lib" is made a folder of its own for it).
void InstallFlashCacheLibrary();

// Scripts an answer of a library ("VEXAHASpaceCreate.ret" = "-1",
// "VEXADrbdNameGet.out" = "/dev/drbd1"); a later answer for a key wins.
void SetHaAnswer(const std::string &key, const std::string &value);
void SetFlashCacheAnswer(const std::string &key, const std::string &value);

// One call of a library entry, oldest first.
struct LibraryCall {
    std::string name;
    std::vector<std::string> args;
    int nice = 0;    // the high-availability library's calls only
    long ioprio = 0; // the same
};
std::vector<LibraryCall> HaCalls();
std::vector<LibraryCall> FlashCacheCalls();
// The names of the calls alone.
std::vector<std::string> HaCallNames();
std::vector<std::string> FlashCacheCallNames();
// Forgets the calls logged so far.
void ClearCalls();

// Whether the program has the library at that path mapped right now.
bool IsMapped(const std::string &path);

} // namespace vexasim::closedlib
