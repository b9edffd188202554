// Key-value reads and writes on files of 100 and 10,000 lines, and a section
// lookup in a file of 1,000 sections. The files live
// in a scratch folder of this machine's temporary directory, made afresh for
// each run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "vlibc/file.h"
#include "vlibc/section.h"

namespace {

class ScratchFile {
public:
    explicit ScratchFile(int lines, int linesPerSection = 0)
    {
        char dir[] = "/tmp/vexa_bench.XXXXXX";
        if (mkdtemp(dir)) {
            dir_ = dir;
        }
        path_ = dir_ + "/kv.conf";
        std::ofstream out(path_);
        for (int i = 0; i < lines; ++i) {
            if (linesPerSection && i % linesPerSection == 0) {
                out << "[section" << i / linesPerSection << "]\n";
            }
            out << "key" << i << "=\"value number " << i << "\"\n";
        }
    }
    ~ScratchFile()
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const char *path() const { return path_.c_str(); }

private:
    std::string dir_;
    std::string path_;
};

// The key on the last line: the reader walks the whole file.
void BM_FileGetKeyValue(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    ScratchFile file(lines);
    const std::string key = "key" + std::to_string(lines - 1);
    char value[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(VLIBCFileGetKeyValue(file.path(), key.c_str(), value, sizeof value, 0));
    }
}
BENCHMARK(BM_FileGetKeyValue)->Arg(100)->Arg(10000);

// A rewrite of the whole file, synced, per call.
void BM_FileSetKeyValue(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    ScratchFile file(lines);
    const std::string key = "key" + std::to_string(lines / 2);
    int n = 0;
    for (auto _ : state) {
        std::string value = std::to_string(n++);
        benchmark::DoNotOptimize(VLIBCFileSetKeyValue(file.path(), key.c_str(), value.c_str(), nullptr));
    }
}
BENCHMARK(BM_FileSetKeyValue)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The last of 1,000 sections of 5 keys each (a share configuration of that
// size): the reader walks the whole file.
void BM_FileGetSectionValue(benchmark::State &state)
{
    ScratchFile file(5000, 5);
    const std::string key = "key4999";
    char value[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(VLIBCFileGetSectionValue(file.path(), "section999", key.c_str(), value, sizeof value));
    }
}
BENCHMARK(BM_FileGetSectionValue)->Unit(benchmark::kMicrosecond);

} // namespace
