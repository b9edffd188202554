// Runs a fuzz target over files and folders of inputs, once each, without
// the fuzzing engine: the seed corpus and every kept crash input become a
// regression test of the normal builds.
//
// Every input is read before the target's LLVMFuzzerInitialize runs, since
// a target may enter a simulated appliance there, where this machine's
// paths are no longer seen.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Inputs = std::vector<std::pair<std::string, std::vector<char>>>;

int ReadFile(const std::string &path, Inputs *inputs)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    inputs->emplace_back(path,
                         std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return 0;
}

int ReadPath(const std::string &path, Inputs *inputs)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "no such input %s\n", path.c_str());
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ReadFile(path, inputs);
    }
    DIR *dir = opendir(path.c_str());
    if (!dir) {
        return 1;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] != '.') {
            names.push_back(path + "/" + e->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    int failed = 0;
    for (const std::string &name : names) {
        failed |= ReadPath(name, inputs);
    }
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    Inputs inputs;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        failed |= ReadPath(argv[i], &inputs);
    }
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    for (const auto &[path, bytes] : inputs) {
        std::fprintf(stderr, "%s\n", path.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs run\n", inputs.size());
    return failed;
}
