#include "port/RealTime.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace korvan {
namespace {

// Two sequences' real-time sections in a process that may not have SCHED_FIFO: a child,
// as nobody when the test runs as root. Its stderr, and whether it was refused.
struct Child {
    std::string err;
    int status = -1;  // 0 refused, 1 granted after all, 2 could not become nobody
};

Child twoSectionsWithoutPrivilege()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        bool refused = true;
        for (int i = 0; i < 2; ++i) {
            RealTimeSection section;
            refused = refused && realTimeReport().starts_with("normal scheduling");
        }
        _exit(refused ? 0 : 1);
    }
    close(fds[1]);
    Child child;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        child.err.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return child;
}

TEST(RealTime, ARefusedPriorityIsSaidOnceWithWhereToFindTheFix)
{
    const Child child = twoSectionsWithoutPrivilege();
    if (child.status == 1)
        GTEST_SKIP() << "this user may have SCHED_FIFO";
    ASSERT_EQ(child.status, 0) << child.err;
    const std::string line = "korvan: real-time scheduling refused (SCHED_FIFO 50: ";
    ASSERT_NE(child.err.find(line), std::string::npos) << child.err;
    EXPECT_EQ(child.err.find(line, child.err.find(line) + 1), std::string::npos) << "said twice:\n" << child.err;
    EXPECT_NE(child.err.find("korvan doctor"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace korvan
