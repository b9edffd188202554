// Runs a fuzz target over files and folders of inputs, once each, without
// the fuzzing engine: the seed corpus and every kept crash input become a
// regression test of the normal builds.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

int RunFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 0;
}

int RunPath(const std::string &path, int *count)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "no such input %s\n", path.c_str());
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        ++*count;
        return RunFile(path);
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
    int failed = 0;
    for (const std::string &name : names) {
        failed |= RunPath(name, count);
    }
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    int failed = 0;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        failed |= RunPath(argv[i], &count);
    }
    std::printf("%d inputs run\n", count);
    return failed;
}
