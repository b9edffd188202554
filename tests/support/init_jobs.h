// The appliance's init jobs, for the service code's tests: a fake of
// upstart's "/sbin/initctl" that keeps each job's goal and state in a file
// and answers "status", "start", "stop" and "reload" with the lines upstart
// prints, and sysv scripts "/usr/vexa/etc/rc.sysv/<job>.sh" that keep
// whether they run. Every call of either goes, in order, into one log.
//
// Header only; call the functions inside an entered appliance.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "vexasim.h"

namespace vexasim {

inline constexpr const char *kInitJobDir = "/.vexasim/initjobs";
inline constexpr const char *kInitJobLog = "/.vexasim/initjobs/calls";
inline constexpr const char *kSysvDir = "/usr/vexa/etc/rc.sysv";

// Places the initctl fake. A job is known once it has a state
// (SetUpstartJob); an unknown job gets upstart's "Unknown job" on standard
// error and exit status 1, and so does a start of a job whose goal is
// already start, or a stop of one whose goal is already stop. A started job
// is "start/running", a stopped one "stop/waiting".
inline void InstallInitctl()
{
    Appliance::MakeDirs(std::string(kInitJobDir) + "/jobs");
    Appliance::MakeDirs(std::string(kInitJobDir) + "/fail");
    Appliance::MakeDirs(std::string(kInitJobDir) + "/reload");
    Appliance::MakeDirs(std::string(kInitJobDir) + "/sysv");
    Appliance::MakeDirs("/etc/init");
    Appliance::InstallScript("/sbin/initctl", std::string("dir=") + kInitJobDir + R"(
echo "initctl $*" >> "$dir/calls"
cmd="$1"
job="$2"
file="$dir/jobs/$job"
if [ -z "$job" ] || [ ! -f "$file" ]; then
  echo "initctl: Unknown job: $job" >&2
  exit 1
fi
state=$(cat "$file")
line() {
  if [ "$1" = start/running ]; then echo "$job start/running, process 4242"; else echo "$job $1"; fi
}
case "$cmd" in
status)
  line "$state" ;;
start)
  case "$state" in start/*) echo "initctl: Job is already running: $job" >&2; exit 1 ;; esac
  if [ -f "$dir/fail/$job" ]; then echo "initctl: Job failed to start" >&2; exit 1; fi
  echo start/running > "$file"
  line start/running ;;
stop)
  case "$state" in stop/*) echo "initctl: Unknown instance: " >&2; exit 1 ;; esac
  if [ -f "$dir/fail/$job" ]; then echo "initctl: Job failed to stop" >&2; exit 1; fi
  echo stop/waiting > "$file"
  line stop/waiting ;;
reload)
  if [ -f "$dir/reload/$job" ]; then cat "$dir/reload/$job" >&2; exit 1; fi ;;
*)
  echo "initctl: Unknown command: $cmd" >&2
  exit 1 ;;
esac
)");
}

// The job's goal and state as its status line names them ("stop/waiting",
// "start/running", "start/starting" for one that never gets there).
inline void SetUpstartJob(const std::string &job, const std::string &goalState = "stop/waiting")
{
    Appliance::WriteFile(std::string(kInitJobDir) + "/jobs/" + job, goalState + "\n");
}

inline std::string UpstartJobState(const std::string &job)
{
    std::string state = Appliance::ReadFile(std::string(kInitJobDir) + "/jobs/" + job);
    while (!state.empty() && state.back() == '\n') {
        state.pop_back();
    }
    return state;
}

// From now on the job's start and stop fail (exit status 1).
inline void FailUpstartJob(const std::string &job)
{
    Appliance::WriteFile(std::string(kInitJobDir) + "/fail/" + job, "");
}

// From now on a reload of the job prints the text on standard error and
// exits 1.
inline void SetReloadAnswer(const std::string &job, const std::string &text)
{
    Appliance::WriteFile(std::string(kInitJobDir) + "/reload/" + job, text);
}

// Places the sysv script of the job: "status" exits 0 while it runs,
// "start" and "restart" make it run, "stop" ends it, "reload" does nothing;
// with `fails` every command but "status" exits 1.
inline void InstallSysvScript(const std::string &job, bool running = false, bool fails = false)
{
    Appliance::MakeDirs(kSysvDir);
    const std::string mark = std::string(kInitJobDir) + "/sysv/" + job;
    Appliance::InstallScript(std::string(kSysvDir) + "/" + job + ".sh",
                             "echo \"sysv " + job + " $1\" >> " + kInitJobLog + "\n" +
                                 "if [ \"$1\" = status ]; then [ -f " + mark + " ]; exit $?; fi\n" +
                                 (fails ? "exit 1\n" : "") +
                                 "case \"$1\" in\n"
                                 "start|restart) : > " +
                                 mark +
                                 " ;;\n"
                                 "stop) rm -f " +
                                 mark +
                                 " ;;\n"
                                 "esac\n");
    if (running) {
        Appliance::WriteFile(mark, "");
    } else {
        unlink(mark.c_str());
    }
}

inline bool SysvScriptRuns(const std::string &job)
{
    return Appliance::Exists(std::string(kInitJobDir) + "/sysv/" + job);
}

// The calls so far, oldest first: "initctl start web", "sysv cups stop".
inline std::vector<std::string> InitJobCalls()
{
    std::vector<std::string> lines;
    const std::string text = Appliance::Exists(kInitJobLog) ? Appliance::ReadFile(kInitJobLog) : "";
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

inline void ClearInitJobCalls()
{
    unlink(kInitJobLog);
}

} // namespace vexasim
