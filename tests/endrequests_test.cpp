// The end requests with the real-time signals' handlers put off: a real-time signal that comes
// before its handler waits instead of ending the process, and is an end request the moment the
// handler is in place; a signal the process had blocked itself stays blocked. Each case runs in
// a child process, since the flag and the signal mask are the process's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/linux/endrequests.h"

namespace zel {
namespace {

// The child's exit status (0: every check held), or -1 when a signal ended it.
int InChild(const std::function<bool()>& checks) {
    const pid_t child = fork();
    if (child == 0) _exit(checks() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Blocked(int sig) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
}

TEST(SignalEndRequests, ARealTimeSignalBeforeItsHandlerWaitsAndIsThenAnEndRequest) {
    const struct Row {
        const char* name;
        std::function<bool()> checks;
    } rows[] = {
        {"a signal before the handler waits, then ends the visit",
         [] {
             SignalEndRequests requests(SignalEndRequests::RealTime::Later);
             std::raise(SIGRTMIN + 3);
             const bool waited = !requests.EndRequested();
             requests.InstallRealTime();
             return waited && requests.EndRequested() && !Blocked(SIGRTMIN + 3);
         }},
        {"a signal after the handler ends the visit at once",
         [] {
             SignalEndRequests requests(SignalEndRequests::RealTime::Later);
             requests.InstallRealTime();
             std::raise(SIGRTMAX);
             return requests.EndRequested();
         }},
        {"the other requests are in place from the start",
         [] {
             SignalEndRequests requests(SignalEndRequests::RealTime::Later);
             std::raise(SIGTERM);
             return requests.EndRequested();
         }},
        {"a signal the process blocked itself stays blocked",
         [] {
             sigset_t own;
             sigemptyset(&own);
             sigaddset(&own, SIGRTMIN + 5);
             pthread_sigmask(SIG_BLOCK, &own, nullptr);
             SignalEndRequests requests(SignalEndRequests::RealTime::Later);
             requests.InstallRealTime();
             return Blocked(SIGRTMIN + 5) && !Blocked(SIGRTMIN + 4);
         }},
    };
    for (const Row& row : rows) EXPECT_EQ(InChild(row.checks), 0) << row.name;
}

}  // namespace
}  // namespace zel
