#include "startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace corvane::shell {

namespace {

std::string compact_form(const DesktopError& error) {
    if (const auto* s = std::get_if<session::SessionError>(&error.error)) {
        return "Session(" + session::debug_session_error(*s) + ")";
    }
    return "Shell(" + platform::debug_shell_error(std::get<platform::ShellError>(error.error)) + ")";
}

// Spreads a compact debug form over lines: each "(" opens an indented
// level, each ")" closes it after a trailing comma; texts in quotes stay
// as they are.
std::string pretty_form(const std::string& compact) {
    std::string out;
    int depth = 0;
    bool quoted = false, escaped = false;
    auto newline = [&] {
        out += '\n';
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
    };
    for (char c : compact) {
        if (quoted) {
            out += c;
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            out += c;
        } else if (c == '(') {
            out += c;
            ++depth;
            newline();
        } else if (c == ')') {
            out += ',';
            --depth;
            newline();
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

struct ThreadJob {
    const std::function<bool()>* job;
    bool fatal = false;
};

void* context_thread_main(void* arg) {
    auto* work = static_cast<ThreadJob*>(arg);
    try {
        work->fatal = !(*work->job)();
    } catch (...) {
        work->fatal = true;
    }
    return nullptr;
}

}  // namespace

std::string debug_desktop_error(const DesktopError& error, bool pretty) {
    std::string compact = compact_form(error);
    return pretty ? pretty_form(compact) : compact;
}

int report_failure(const DesktopError& error, std::FILE* out) {
    std::string line = "Error: " + debug_desktop_error(error) + "\n";
    std::fputs(line.c_str(), out);
    std::fflush(out);
    return 1;
}

void run_on_context_thread(const std::function<bool()>& job) {
    ThreadJob work{&job};
    pthread_attr_t attr;
    pthread_t thread;
    bool created = false;
    // Attributes that were never initialised are not destroyed either.
    if (pthread_attr_init(&attr) == 0) {
        created = pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 &&
                  pthread_create(&thread, &attr, context_thread_main, &work) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!created) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_setname_np(thread, "gen-context");
    pthread_join(thread, nullptr);
    if (work.fatal) {
        std::fputs("thread 'gen-context' failed fatally while creating the generated context\n", stderr);
        std::fflush(stderr);
        std::_Exit(kContextFailedExitCode);
    }
}

}  // namespace corvane::shell
