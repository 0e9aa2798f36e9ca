#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "link/instance_lock.h"
#include "link/link_protocol.h"
#include "link/runtime_folder.h"
#include "link_test_support.h"

namespace tobrel::test {
namespace {

TEST(InstanceLockTest, SecondStartWithoutArgumentEndsWithArgumentRuns) {
    TLogFolder logs;
    TTempFolder runtime;
    TInstanceLock first;
    EXPECT_TRUE(ShouldStart(first, runtime.Path(), false));
    EXPECT_TRUE(first.Held());

    TInstanceLock second;
    EXPECT_FALSE(ShouldStart(second, runtime.Path(), false));
    EXPECT_TRUE(ShouldStart(second, runtime.Path(), true));
    EXPECT_FALSE(second.Held()); // runs beside the first, which keeps the mark

    first.Release();
    EXPECT_TRUE(ShouldStart(second, runtime.Path(), false));
    EXPECT_TRUE(second.Held());

    struct stat info {};
    ASSERT_EQ(::stat((runtime.Path() + "/" + InstanceLockName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(logs.ErrorLog(), "");
}

TEST(InstanceLockTest, LockOfACrashedProcessIsFree) {
    TTempFolder runtime;
    const pid_t child = ::fork();
    if (child == 0) {
        TInstanceLock lock;
        ::_exit(lock.Acquire(runtime.Path()) == TInstanceLock::lrAcquired ? 0 : 1);
        // _exit skips the destructor: the kernel drops the lock.
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(runtime.Path()), TInstanceLock::lrAcquired);
}

TEST(InstanceLockTest, UnusableFolderLetsTheStartGoOn) {
    TLogFolder logs;
    TInstanceLock lock;
    EXPECT_TRUE(ShouldStart(lock, "", false));
    EXPECT_EQ(lock.Acquire("/nonexistent-folder-for-tobrel"), TInstanceLock::lrFailed);
    EXPECT_NE(logs.ErrorLog().find("-TInstanceLock.Acquire:"), std::string::npos);
}

TEST(RuntimeFolderTest, EnvironmentFirstThenAPrivateFolderUnderTmp) {
    TTempFolder parent;
    std::string error;
    EXPECT_EQ(ResolveRuntimeFolder("/run/user/1000", 1000, parent.Path(), error), "/run/user/1000");

    const uid_t uid = ::getuid();
    const std::string own = parent.Path() + "/tobrel-" + std::to_string(uid);
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(ResolveRuntimeFolder(empty, uid, parent.Path(), error), own);
        struct stat info {};
        ASSERT_EQ(::lstat(own.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(RuntimeFolderTest, UnsafeFallbackFolderIsRefused) {
    const uid_t uid = ::getuid();
    struct TCase {
        const char* What;
        std::function<void(const std::string& folder)> Prepare;
    } cases[] = {
        {"open to others",
         [](const std::string& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0755); }},
        {"a symbolic link", [](const std::string& f) { (void)::symlink("/tmp", f.c_str()); }},
        {"a file", [](const std::string& f) { WriteWholeFile(f, "x"); }},
        {"another user's",
         [](const std::string& f) {
             ::mkdir(f.c_str(), 0700), (void)::chown(f.c_str(), 12345, 12345);
         }},
    };
    for (const auto& c : cases) {
        if (std::string(c.What) == "another user's" && ::geteuid() != 0)
            continue;
        TTempFolder parent;
        c.Prepare(parent.Path() + "/tobrel-" + std::to_string(uid));
        std::string error;
        EXPECT_FALSE(ResolveRuntimeFolder(nullptr, uid, parent.Path(), error)) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
    }
}

} // namespace
} // namespace tobrel::test
