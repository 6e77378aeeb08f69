// Child processes for tests: run a program with chosen environment and
// standard input, capture its output, and end it if it outlives a deadline.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zarn_test
{

struct ProcessResult
{
    bool exited = false;     // ended through exit()
    int exitCode = -1;       // valid when exited
    int signal = 0;          // the signal that ended it, when not exited
    bool timedOut = false;   // killed at the deadline
    std::string out;
    std::string err;
};

struct ProcessOptions
{
    std::vector<std::string> env;   // "NAME=value" added to (or replacing in) the current environment
    std::string input;              // written to standard input, which is then closed
    bool closeInput = true;         // false keeps standard input open until the child ends
    double timeoutSeconds = 60.0;
    std::string workingDirectory;
};

// Runs argv[0] (a path) to its end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = ProcessOptions());

// A child that runs beside the test, for programs driven with xdotool.
class BackgroundProcess
{
public:
    BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options = ProcessOptions());
    ~BackgroundProcess();

    // Waits until the standard output holds the text, or the deadline passes.
    bool WaitForOutput(const std::string& text, double timeoutSeconds);
    // Waits for the end; kills the child at the deadline.
    ProcessResult Wait(double timeoutSeconds);
    std::string Output();
    pid_t Pid() const { return pid; }
    bool Running();

private:
    void Pump(int timeoutMs);
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int status = 0;
    bool reaped = false;
    ProcessResult result;
};

// Path of a program built beside the tests (tests/probes/NAME.cpp).
std::string ProbePath(const std::string& name);

// Runs a shell command line (xdotool, import, ...) and returns its result.
ProcessResult Shell(const std::string& command, double timeoutSeconds = 30.0);

} // namespace zarn_test
