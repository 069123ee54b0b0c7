/*
 * Exercises the named mutex with real lock files and real processes. Each test works in its own
 * temporary folder, which SetUp puts in VORNA_RUNTIME and TearDown removes. Other holders are
 * forked children, and pipes and waitpid fix the order of steps, so a check does not run before
 * the lock it looks for is taken or dropped.
 */
#include "platform/instance/namedmutex.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/vorna-mutex-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ::setenv("VORNA_RUNTIME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VORNA_RUNTIME");
        fs::remove_all(dir);
    }
    // Runs fn in a child process and gives its exit code.
    template <class F>
    int InChild(F fn)
    {
        pid_t pid = ::fork();
        // _exit skips the destructors and test-framework clean-up that the child copied from the
        // parent.
        if (pid == 0) ::_exit(fn());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir;
};

TEST_F(NamedMutexTest, FileNameIsSafeAndDistinct)
{
    std::string n = MutexFileName("Vorna KQ Unique H. QWERTY X APL<>");
    EXPECT_EQ(n.rfind("Vorna_KQ_Unique_H._QWERTY_X_APL__-", 0), 0u) << n;
    EXPECT_EQ(n.find('/'), std::string::npos);
    // Both names become a_b; only the hash of the original text differs.
    EXPECT_NE(MutexFileName("a<b"), MutexFileName("a>b"));
    EXPECT_NE(MutexFileName("../x").find(".._x"), std::string::npos);
}

TEST_F(NamedMutexTest, RuntimeDirFollowsOverride)
{
    EXPECT_EQ(InstanceRuntimeDir(), dir + "/");
    TNamedMutex m("test mutex");
    EXPECT_EQ(fs::path(m.LockPath()).parent_path().string(), dir);
}

TEST_F(NamedMutexTest, ExistsWhileAnyProcessKeepsAHandle)
{
    TNamedMutex m("held mutex");
    EXPECT_FALSE(m.Exists());
    ASSERT_TRUE(m.Create());
    EXPECT_TRUE(m.Held());
    EXPECT_TRUE(m.Exists());
    EXPECT_EQ(InChild([] { return TNamedMutex("held mutex").Exists() ? 0 : 1; }), 0);

    // A second holder keeps it alive after the first lets go, and only the
    // last one leaving makes it vanish.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Opens its own lock: the copy of m inherited through fork shares the parent's, and
        // m.Close() gives that one up.
        TNamedMutex other("held mutex");
        char ok = other.Create() ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    m.Close();
    // m no longer holds anything, so this probes the child's lock.
    EXPECT_TRUE(m.Exists());
    (void)!::write(done[1], "x", 1);
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(m.Exists());
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(NamedMutexTest, KilledHolderLeavesNoStaleLock)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        TNamedMutex m("killed mutex");
        char ok = m.Create() ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // Waits for SIGKILL, so no destructor runs and only the kernel can drop the lock.
        for (;;) ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    TNamedMutex m("killed mutex");
    EXPECT_TRUE(m.Exists());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(m.Exists());
    EXPECT_TRUE(m.Create());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(NamedMutexTest, LockFileIsNotFollowedThroughALink)
{
    TNamedMutex m("link mutex");
    // The target does not exist: following the link would create it, which the last check rules
    // out.
    fs::create_symlink(dir + "/elsewhere", m.LockPath());
    EXPECT_FALSE(m.Create());
    EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
}
