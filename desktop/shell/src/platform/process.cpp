#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace corvane::shell::platform {

namespace {

// Owns the spawn attributes and file actions for one call.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool attr_ready = false;
    bool actions_ready = false;

    ~SpawnSetup() {
        if (actions_ready) posix_spawn_file_actions_destroy(&actions);
        if (attr_ready) posix_spawnattr_destroy(&attr);
    }
};

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

Result<pid_t, std::string> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         SpawnOptions options) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (int rc = posix_spawnattr_init(&setup.attr); rc != 0) return fail(error_text(rc));
    setup.attr_ready = true;
    if (int rc = posix_spawn_file_actions_init(&setup.actions); rc != 0) return fail(error_text(rc));
    setup.actions_ready = true;

    // Signals: what this process ignores or blocks (GLib and the run time
    // change some) is not the child's business.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached) flags |= POSIX_SPAWN_SETSID;
    int rc = posix_spawnattr_setflags(&setup.attr, flags);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attr, &all);
    if (options.detached) {
        for (int fd = 0; fd <= 2 && rc == 0; ++fd) {
            rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    // Every other descriptor, whether or not it was opened close-on-exec.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (rc != 0) return fail(error_text(rc));

    pid_t pid = 0;
    rc = posix_spawn(&pid, owned[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) return fail(error_text(rc));
    return pid;
}

Result<ProcessEnd, std::string> wait_for_program(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(error_text(errno));
    }
    if (WIFSIGNALED(status)) return ProcessEnd{128 + WTERMSIG(status), true};
    return ProcessEnd{WEXITSTATUS(status), false};
}

}  // namespace corvane::shell::platform
