// What the status files, the mounts and the command runner give the other
// families of the updater.
#pragma once

#include <string>

namespace updater::internal {

// A message for the user interface: the key "extramsg" of the message file.
void ExtraMsgSet(const char *szText);

// The log line of a command that failed, as the command runner writes it.
void CommandFailureLog(const std::string &cmd, int ret);

// Unmounts the installed root "/tmpRoot" when it goes, once armed: every
// way out of a check or copy that mounted it (or tried to) leaves it
// unmounted.
class TmpRootUnmount {
public:
    explicit TmpRootUnmount(bool armed = true) : armed_(armed) {}
    ~TmpRootUnmount();
    TmpRootUnmount(const TmpRootUnmount &) = delete;
    TmpRootUnmount &operator=(const TmpRootUnmount &) = delete;

private:
    bool armed_;
};

} // namespace updater::internal
