/*
 * Forks and execs a program with descriptors 1 and 2 pointed at files in a new temp directory;
 * out() and err() reread those files whole on each call. The exit is collected by polling waitpid
 * without blocking, from either waitForOutput or wait, and kept in status_. Once status_ is set
 * the child has been reaped, so no method waits for or signals that pid again.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "test_server.h"

#ifndef QUILLMERE_BINARY_DIR
#define QUILLMERE_BINARY_DIR "."
#endif

namespace testsupport {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string builtProgram(const std::string& name) {
    return std::string(QUILLMERE_BINARY_DIR) + "/" + name;
}

Process::Process(const std::string& program, const std::string& workDir,
                 const std::map<std::string, std::string>& env,
                 const std::function<void()>& inChild) {
    // Made before the fork so that parent and child agree on the two paths.
    std::string logs = makeTempDir("quillmere-proc");
    outPath_ = logs + "/stdout";
    errPath_ = logs + "/stderr";
    pid_ = ::fork();
    if (pid_ == 0) {
        int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The directory changes before execl, so a relative program path is resolved against
        // workDir. _exit ends the child without running the exit handlers or flushing the stdio
        // buffers it copied from the test program.
        if (::chdir(workDir.c_str()) != 0) ::_exit(127);
        // These are added to the inherited environment and replace variables of the same name.
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        if (inChild) inChild();
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

Process::~Process() {
    // A child not yet reaped is killed and then waited for, so that no zombie stays behind. A
    // reaped pid is left alone, as the system may have given it to another process.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (out().find(text) != std::string::npos) return true;
        int st = 0;
        if (!status_ && ::waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        // The child may have written the text between the search above and its exit, so the file
        // is searched once more before giving up.
        if (status_) return out().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // With the status already known the loop is skipped and the stored value returned, so repeated
    // calls agree. A normal exit gives its code, death by a signal 128 plus the signal number:
    // SIGKILL, 9, gives 137.
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void Process::signal(int sig) {
    if (!status_) ::kill(pid_, sig);
}

std::string Process::out() const {
    return slurp(outPath_);
}
std::string Process::err() const {
    return slurp(errPath_);
}

}  // namespace testsupport
