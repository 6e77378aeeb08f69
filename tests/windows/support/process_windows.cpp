// Child processes for the Windows build of the tests (support/process.h):
// CreateProcess with pipes for the three standard streams, the test's
// environment merged into this one, and a deadline.
#include "support/process.h"

#include <windows.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

namespace zarn_test
{
namespace
{

// One argument as CommandLineToArgvW reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled.
std::string Quote(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string q = "\"";
    size_t slashes = 0;
    for (char c : arg)
    {
        if (c == '\\')
        {
            ++slashes;
            continue;
        }
        q.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, '\\');
    return q + "\"";
}

std::string NameOf(const std::string& entry)
{
    std::string name = entry.substr(0, entry.find('=', 1));
    for (char& c : name)
        c = (char)toupper((unsigned char)c);
    return name;
}

// The environment block: this process's variables, those the test names
// replacing any of the same name (Windows names ignore case).
std::string EnvironmentBlock(const std::vector<std::string>& extra)
{
    std::string block;
    char* all = GetEnvironmentStringsA();
    for (const char* e = all; e && *e; e += strlen(e) + 1)
    {
        std::string entry(e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || NameOf(x) == NameOf(entry);
        if (!replaced)
            block.append(entry).push_back('\0');
    }
    if (all)
        FreeEnvironmentStringsA(all);
    for (const std::string& x : extra)
        block.append(x).push_back('\0');
    block.push_back('\0');
    return block;
}

// A Windows program's standard output is text: each line ends in "\r\n".
// Read back as text, as a POSIX reader would, each "\r\n" is one "\n", so
// the tests compare lines alike on both systems.
void ReadAll(HANDLE from, std::string* into, std::mutex* lock)
{
    char buffer[65536];
    DWORD n = 0;
    bool pendingCr = false;
    while (ReadFile(from, buffer, sizeof(buffer), &n, nullptr) && n > 0)
    {
        std::string text;
        for (DWORD i = 0; i < n; ++i)
        {
            if (pendingCr && buffer[i] != '\n')
                text += '\r';
            pendingCr = buffer[i] == '\r';
            if (!pendingCr)
                text += buffer[i];
        }
        std::lock_guard<std::mutex> hold(*lock);
        into->append(text);
    }
    if (pendingCr)
    {
        std::lock_guard<std::mutex> hold(*lock);
        into->push_back('\r');
    }
}

// POSIX tells a crash from an exit; Windows gives a status either way. A
// C program that aborts ends with 3, a fault with its exception code, and
// the tests' checks are written in POSIX terms.
void Decode(DWORD code, ProcessResult& r)
{
    if (code == 3)
        r.signal = SIGABRT;
    else if (code == 0xC0000005u || code == 0xC00000FDu)
        r.signal = SIGSEGV;
    else
    {
        r.exited = true;
        r.exitCode = (int)code;
    }
}

} // namespace

// The Windows child lives in these handles; the class's POSIX fields
// (pid, descriptors) are unused here.
struct WindowsChild
{
    PROCESS_INFORMATION info{};
    std::thread out, err;
    std::mutex lock;
};

namespace
{
std::mutex childrenLock;
std::vector<std::pair<const BackgroundProcess*, WindowsChild*>> children;

WindowsChild* ChildOf(const BackgroundProcess* p)
{
    std::lock_guard<std::mutex> hold(childrenLock);
    for (auto& c : children)
        if (c.first == p)
            return c.second;
    return nullptr;
}
} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    BackgroundProcess child(argv, options);
    return child.Wait(options.timeoutSeconds);
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0))
        return;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine;
    for (const std::string& a : argv)
        commandLine += (commandLine.empty() ? "" : " ") + Quote(a);
    std::string env = EnvironmentBlock(options.env);
    STARTUPINFOA start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    WindowsChild* child = new WindowsChild;
    BOOL made = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, &env[0],
                               options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                               &start, &child->info);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!made)
    {
        result.err = "could not start " + (argv.empty() ? std::string() : argv[0]) + " (error " +
                     std::to_string(GetLastError()) + ")";
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(errRead);
        delete child;
        return;
    }
    pid = (pid_t)child->info.dwProcessId;
    child->out = std::thread([this, outRead, child] { ReadAll(outRead, &result.out, &child->lock); CloseHandle(outRead); });
    child->err = std::thread([this, errRead, child] { ReadAll(errRead, &result.err, &child->lock); CloseHandle(errRead); });
    {
        std::lock_guard<std::mutex> hold(childrenLock);
        children.push_back({this, child});
    }
    DWORD written = 0;
    size_t done = 0;
    while (done < options.input.size() &&
           WriteFile(inWrite, options.input.data() + done, (DWORD)(options.input.size() - done), &written, nullptr) &&
           written > 0)
        done += written;
    // Kept open, the child sees no end of input until the test ends.
    if (options.closeInput)
        CloseHandle(inWrite);
}

BackgroundProcess::~BackgroundProcess()
{
    WindowsChild* child = ChildOf(this);
    if (!child)
        return;
    if (!reaped)
        TerminateProcess(child->info.hProcess, 1);
    WaitForSingleObject(child->info.hProcess, INFINITE);
    if (child->out.joinable())
        child->out.join();
    if (child->err.joinable())
        child->err.join();
    CloseHandle(child->info.hProcess);
    CloseHandle(child->info.hThread);
    {
        std::lock_guard<std::mutex> hold(childrenLock);
        for (auto i = children.begin(); i != children.end(); ++i)
            if (i->first == this)
            {
                children.erase(i);
                break;
            }
    }
    delete child;
}

void BackgroundProcess::Pump(int timeoutMs)
{
    if (timeoutMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

bool BackgroundProcess::Running()
{
    WindowsChild* child = ChildOf(this);
    if (!child || reaped)
        return false;
    if (WaitForSingleObject(child->info.hProcess, 0) != WAIT_OBJECT_0)
        return true;
    DWORD code = 0;
    GetExitCodeProcess(child->info.hProcess, &code);
    reaped = true;
    Decode(code, result);
    return false;
}

bool BackgroundProcess::WaitForOutput(const std::string& text, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (Output().find(text) != std::string::npos)
            return true;
        if (!Running())
        {
            ProcessResult r = Wait(1.0);
            return r.out.find(text) != std::string::npos;
        }
        Pump(20);
    }
    return false;
}

std::string BackgroundProcess::Output()
{
    WindowsChild* child = ChildOf(this);
    if (!child)
        return result.out;
    std::lock_guard<std::mutex> hold(child->lock);
    return result.out;
}

ProcessResult BackgroundProcess::Wait(double timeoutSeconds)
{
    WindowsChild* child = ChildOf(this);
    if (!child)
        return result;
    if (!reaped)
    {
        DWORD ms = (DWORD)(timeoutSeconds * 1000.0);
        if (WaitForSingleObject(child->info.hProcess, ms) != WAIT_OBJECT_0)
        {
            result.timedOut = true;
            TerminateProcess(child->info.hProcess, 1);
            WaitForSingleObject(child->info.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(child->info.hProcess, &code);
        reaped = true;
        Decode(code, result);
        if (result.timedOut)
        {
            result.exited = false;
            result.signal = 9; // as SIGKILL reads on POSIX
        }
    }
    // Everything the child wrote, up to the pipes' end.
    if (child->out.joinable())
        child->out.join();
    if (child->err.joinable())
        child->err.join();
    std::lock_guard<std::mutex> hold(child->lock);
    return result;
}

std::string ProbePath(const std::string& name)
{
    return std::string(ZARN_PROBE_DIR) + "/" + name + ".exe";
}

ProcessResult Shell(const std::string& command, double timeoutSeconds)
{
    ProcessOptions options;
    options.timeoutSeconds = timeoutSeconds;
    return RunProcess({"cmd.exe", "/c", command}, options);
}

} // namespace zarn_test
