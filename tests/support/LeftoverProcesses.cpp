#include "support/LeftoverProcesses.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* markName = "KELVORA_TEST_PROCESS";

// The whole NUL-separated environment of `pid`, or nothing once it has gone.
std::string environmentOf(const char* pid)
{
    const std::string path = std::string("/proc/") + pid + "/environ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string environment;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        environment.append(buffer, size_t(n));
    ::close(fd);
    return environment;
}

// Kills every process but this one whose environment holds `mark`, adding it to `killed`;
// returns how many were found.
int killMarked(const std::string& mark, std::set<long>& killed)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    int found = 0;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end || pid <= 0 || pid == self)
            continue;
        const std::string environment = '\0' + environmentOf(entry->d_name);
        if (environment.find('\0' + mark + '\0') != std::string::npos && ::kill(pid_t(pid), SIGKILL) == 0) {
            killed.insert(pid);
            ++found;
        }
    }
    ::closedir(proc);
    return found;
}

[[noreturn]] void watch(int endOfTest, pid_t test, const std::string& mark)
{
    // The watcher must not hold the test's output open itself; it keeps stderr only to say
    // what it ended.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    char byte;
    while (::read(endOfTest, &byte, 1) < 0 && errno == EINTR) {
    }
    // A helper may start another while it goes: look until none is left.
    std::set<long> killed;
    for (int round = 0; round < 5 && killMarked(mark, killed) > 0; ++round) {
    }
    if (!killed.empty())
        std::fprintf(stderr, "Ended %zu processes left running by test process %d\n", killed.size(), int(test));
    ::_exit(0);
}

} // namespace

void endLeftoverProcessesAtExit()
{
    const pid_t test = ::getpid();
    const std::string value = std::to_string(test);
    const std::string mark = std::string(markName) + '=' + value;
    int pipe[2];
    // Close-on-exec: only this process holds the writing end, so the watcher reads the end of
    // the file exactly when this process has gone, whatever its children do.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(pipe[1]);
        watch(pipe[0], test, mark);
    }
    ::close(pipe[0]);
    if (watcher < 0) {
        ::close(pipe[1]);
        return;
    }
    ::setenv(markName, value.c_str(), 1);
}
