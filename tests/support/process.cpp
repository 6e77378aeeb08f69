/*
 * Starts child processes with piped standard streams, collects what they print and reaps them.
 * Spawn makes the pipes and the child, the BackgroundProcess constructor writes the input, and
 * Pump moves output from the non-blocking pipes into `result`. Running reaps an ended child and
 * records how it ended; `reaped` tells Wait and the destructor that this is done. The pipes are
 * emptied only inside calls such as WaitForOutput, Output and Wait, so a child that prints a lot
 * can stall until the test makes one of them.
 */
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zarn_test
{

namespace
{

// Entries in `extra` win by name: with "A=2" in it, an inherited "A=1" is left out and "A=2" is
// appended at the end.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            if (x.substr(0, x.find('=')) == name)
                replaced = true;
        if (!replaced)
            env.push_back(entry);
    }
    for (const std::string& x : extra)
        env.push_back(x);
    return env;
}

pid_t Spawn(const std::vector<std::string>& argv, const ProcessOptions& options, int* inFd, int* outFd, int* errFd)
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return -1;
    std::vector<std::string> env = MergedEnvironment(options.env);
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep the write end of its own standard input, or it would never see
        // the end of input.
        close(in[0]); close(in[1]); close(out[0]); close(out[1]); close(err[0]); close(err[1]);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // execve takes args[0] as a path, without a PATH search, and returns only on failure,
        // which then shows as exit status 127; 126 above means the working folder could not be
        // entered.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent gives up the child's ends, so that a read can return 0 once the child's side is
    // closed.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    *inFd = in[1];
    *outFd = out[0];
    *errFd = err[0];
    fcntl(*outFd, F_SETFL, O_NONBLOCK);
    fcntl(*errFd, F_SETFL, O_NONBLOCK);
    return pid;
}

void WriteAll(int fd, const std::string& text)
{
    // With SIGPIPE ignored, writing to a child that has already ended makes write fail and ends
    // the loop instead of killing the test program.
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
}

// Reads until the pipe is empty or ended. False means the end of output; a failed read, as on an
// empty non-blocking pipe, counts as still open.
bool Drain(int fd, std::string& into)
{
    char buffer[65536];
    bool open = true;
    for (;;)
    {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0)
            into.append(buffer, (size_t)n);
        else if (n == 0)
        {
            open = false;
            break;
        }
        else
            break;
    }
    return open;
}

void Decode(int status, ProcessResult& r)
{
    if (WIFEXITED(status))
    {
        r.exited = true;
        r.exitCode = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        r.signal = WTERMSIG(status);
    }
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    BackgroundProcess child(argv, options);
    return child.Wait(options.timeoutSeconds);
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    int inFd = -1;
    pid = Spawn(argv, options, &inFd, &outFd, &errFd);
    if (pid < 0)
        return;
    WriteAll(inFd, options.input);
    if (options.closeInput)
        close(inFd);
    // When kept open, the write end is left to leak into nothing but this
    // process; the child sees no end of input until the test finishes.
}

BackgroundProcess::~BackgroundProcess()
{
    // A child not yet reaped is killed and waited for, so it neither outlives this object nor
    // remains a zombie.
    if (pid > 0 && !reaped)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (outFd >= 0)
        close(outFd);
    if (errFd >= 0)
        close(errFd);
}

void BackgroundProcess::Pump(int timeoutMs)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    poll(fds, 2, timeoutMs);
    Drain(outFd, result.out);
    Drain(errFd, result.err);
}

bool BackgroundProcess::Running()
{
    // Once the child is reaped its pid may belong to another process, so it must not be waited for
    // again.
    if (pid <= 0 || reaped)
        return false;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid)
    {
        reaped = true;
        Decode(status, result);
        return false;
    }
    return true;
}

bool BackgroundProcess::WaitForOutput(const std::string& text, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        Pump(20);
        if (result.out.find(text) != std::string::npos)
            return true;
        if (!Running())
        {
            // The child may have printed more between the last pump and its end.
            Pump(0);
            return result.out.find(text) != std::string::npos;
        }
    }
    return false;
}

std::string BackgroundProcess::Output()
{
    Pump(0);
    return result.out;
}

ProcessResult BackgroundProcess::Wait(double timeoutSeconds)
{
    // A child that never started gives the defaults: not exited, exitCode -1.
    if (pid <= 0)
        return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (Running())
    {
        Pump(20);
        if (std::chrono::steady_clock::now() > deadline)
        {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            reaped = true;
            Decode(status, result);
            break;
        }
    }
    // Whatever is still in the pipes after the end.
    for (int i = 0; i < 50; ++i)
    {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 2, 10) <= 0)
            break;
        // Both pipes are drained before the check, as each call also collects output. A grandchild
        // can hold a pipe open after the child's end, so 10 ms of silence or 50 rounds end the
        // loop too.
        bool a = Drain(outFd, result.out);
        bool b = Drain(errFd, result.err);
        if (!a && !b)
            break;
    }
    return result;
}

std::string ProbePath(const std::string& name)
{
    return std::string(ZARN_PROBE_DIR) + "/" + name;
}

ProcessResult Shell(const std::string& command, double timeoutSeconds)
{
    ProcessOptions options;
    options.timeoutSeconds = timeoutSeconds;
    return RunProcess({"/bin/sh", "-c", command}, options);
}

} // namespace zarn_test
