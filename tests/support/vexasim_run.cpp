// vexasim_run: runs one program inside a fresh simulated appliance and
// prints what it printed and logged.
//
//   vexasim_run [--tree DIR]... [--proc PATH=TEXT]... [--updater PATH] -- PROGRAM [ARG]...
//
// --tree copies a folder of this machine over the appliance's root (its
// "etc/vexainfo.conf" becomes "/etc/vexainfo.conf"); --updater links the
// program under test at PATH inside the appliance.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vexasim.h"

namespace fs = std::filesystem;

namespace {

// Turns the command line into three lists of fixtures, applies them to a fresh appliance and runs
// the program there. Trees are loaded into memory while options are parsed, because the appliance
// is entered only afterwards. Inside it, tree files come first, then /proc texts, then updater
// links, then the run. Printing waits until the appliance is gone, and the process ends with the
// program's own status, or with 2 for a wrong command line.
int Usage()
{
    std::fprintf(stderr,
                 "usage: vexasim_run [--tree DIR]... [--proc PATH=TEXT]... [--updater PATH] -- PROGRAM [ARG]...\n");
    return 2;
}

// Reads the files of a tree before entering: this machine's folders are not
// visible from inside.
struct TreeFile {
    // Absolute path inside the appliance, with a leading slash.
    std::string path;
    std::string content;
    mode_t mode;
    bool isDir;
};

// The iterator yields a folder before its contents, so replaying the list in order makes each
// folder, with its own mode, before the files in it.
std::vector<TreeFile> ReadTree(const std::string &root)
{
    std::vector<TreeFile> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        // With root "/t/x", the entry "/t/x/etc/a.conf" becomes "/etc/a.conf".
        const std::string rel = "/" + fs::relative(entry.path(), root).string();
        struct stat st;
        // stat follows links: a link to a file is stored as a file with the target's bytes, and a
        // dangling link is skipped.
        if (stat(entry.path().c_str(), &st) < 0) {
            continue;
        }
        if (entry.is_directory()) {
            // The mask drops the file type bits and keeps the permissions with setuid, setgid and
            // sticky.
            files.push_back({rel, "", st.st_mode & 07777, true});
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            files.push_back({rel, ss.str(), st.st_mode & 07777, false});
        }
    }
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<TreeFile> tree;
    std::vector<std::pair<std::string, std::string>> procFiles;
    std::vector<std::string> updaterPaths;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // Each option takes a value, so an argument in last place cannot be complete.
        if (i + 1 >= argc) {
            return Usage();
        }
        if (arg == "--tree") {
            std::vector<TreeFile> more = ReadTree(argv[++i]);
            tree.insert(tree.end(), more.begin(), more.end());
        } else if (arg == "--proc") {
            const std::string spec = argv[++i];
            // Splits at the first "=", so the text may hold others: "/proc/x=a=b" gives "/proc/x"
            // and "a=b".
            const std::size_t eq = spec.find('=');
            if (eq == std::string::npos) {
                return Usage();
            }
            procFiles.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
        } else if (arg == "--updater") {
            updaterPaths.push_back(argv[++i]);
        } else {
            return Usage();
        }
    }
    // Reached both without "--" and with nothing after it.
    if (i >= argc) {
        return Usage();
    }
    const std::vector<std::string> program(argv + i, argv + argc);

    // Declared outside the block so that both outlive the appliance.
    vexasim::RunResult result;
    std::vector<vexasim::LogLine> log;
    {
        // The end of this block destroys the appliance and so leaves it before anything is
        // printed.
        vexasim::Appliance app;
        for (const TreeFile &f : tree) {
            if (f.isDir) {
                vexasim::Appliance::MakeDirs(f.path, f.mode);
            } else {
                vexasim::Appliance::WriteFile(f.path, f.content, f.mode);
            }
        }
        for (const auto &[path, text] : procFiles) {
            app.SetProcFile(path, text);
        }
        for (const std::string &path : updaterPaths) {
            vexasim::Appliance::InstallUpdater(path);
        }
        result = app.Run(program);
        log = app.LogLines();
    }

    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    std::printf("--- system log of the appliance ---\n");
    for (const vexasim::LogLine &line : log) {
        std::printf("%s\n", line.message.c_str());
    }
    std::printf("--- exit status: %d%s ---\n", result.status, result.signaled ? " (killed by a signal)" : "");
    return result.status;
}
