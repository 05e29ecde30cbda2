#pragma once
// Runs a real program of ours as a child process, in a given working directory and
// environment, with its standard output and error collected into files.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

class Process {
  public:
    // `inChild` runs in the child just before the program starts (to set resource limits,
    // say); it may only make system calls.
    Process(const std::string& program, const std::string& workDir,
            const std::map<std::string, std::string>& env = {},
            const std::function<void()>& inChild = {});
    ~Process();  // kills the child if it still runs

    // Waits until standard output contains the text; false on time-out or exit.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // Waits for the exit status; nullopt on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void signal(int sig);
    std::string out() const;
    std::string err() const;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
    std::optional<int> status_;
};

// The path of a program built by this build tree (build/app, build/app-lean).
std::string builtProgram(const std::string& name);

}  // namespace testsupport
