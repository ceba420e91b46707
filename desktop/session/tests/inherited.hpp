#pragma once
// What a child of this process inherits: a child started the ordinary way
// (posix_spawn of a program that opens nothing itself) is looked at through
// /proc, and every descriptor beyond the standard streams that is not one of
// the dynamic loader's own files counts as inherited.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::testing {

// The descriptors that the test program itself inherited from whoever started
// it, read when the program is loaded; they are not the program's doing.
inline const std::set<int> descriptors_at_start = [] {
    std::set<int> fds;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
        fds.insert(std::stoi(entry.path().filename().string()));
    return fds;
}();

// "fd 7 -> socket:[12345]" for each inherited descriptor; empty when none.
inline std::vector<std::string> inherited_descriptors() {
    pid_t pid = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {program, seconds, nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return {"the child did not start"};
    // posix_spawn returns once the child has run exec, so close-on-exec
    // descriptors are gone by now; what is left came through exec.
    std::vector<std::string> found;
    std::error_code ec;
    std::filesystem::path table = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(table, ec)) {
        int fd = std::stoi(entry.path().filename().string());
        if (fd <= 2 || descriptors_at_start.contains(fd)) continue;
        std::error_code link_ec;
        std::string target = std::filesystem::read_symlink(entry.path(), link_ec).string();
        // The loader's and the C library's own files while the child starts.
        if (target.starts_with("/usr/") || target.starts_with("/lib") || target.starts_with("/etc/")) continue;
        found.push_back("fd " + std::to_string(fd) + " -> " + target);
    }
    if (ec) found.push_back("the child's descriptors could not be read: " + ec.message());
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return found;
}

}  // namespace corvane::testing
