/*
 * Checks how configureFinalWin32Directories chooses the folder for the user's files and the one
 * for media, and that the core modules start once. The user's folder is sought through
 * XDG_DATA_HOME, then HOME, and becomes the current directory; media lies beside the running
 * program. Environment and current directory belong to the whole process, so SetUp records them
 * and clears the two variables, and TearDown goes back to the starting directory.
 */
#include "io/folders.h"
#include "testing/file_layer_test.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class FoldersTest : public FileLayerTest {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        startDirectory = cwd;
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value ? value : ""});
            unsetenv(name);
        }
        // readlink writes no terminating zero; the zeroed array and the byte held back supply it.
        char exe[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
        media = folderOfPath(exe).c_str() + std::string("media/");
    }

    void TearDown() override {
        ASSERT_EQ(chdir(startDirectory.c_str()), 0);
        for (const auto& [name, value] : saved)
            if (!value.empty())
                setenv(name.c_str(), value.c_str(), 1);
    }

    std::string configure() {
        testing::internal::CaptureStdout();
        configureFinalWin32Directories("ignored");
        return testing::internal::GetCapturedStdout();
    }

    static std::string currentDirectory() {
        char cwd[PATH_MAX];
        return getcwd(cwd, sizeof cwd) ? cwd : "";
    }

    std::string startDirectory;
    std::string media;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(FoldersTest, ThePerUserFolderBecomesTheCurrentDirectory) {
    setenv("XDG_DATA_HOME", (root + "/data home").c_str(), 1);
    EXPECT_EQ(configure(), "");
    EXPECT_EQ(currentDirectory(), root + "/data home/Quillmere") << "created when missing";
    EXPECT_STREQ(getLocalCommonPath().c_str(), "./");
    EXPECT_EQ(std::string(getRemoteCommonPath().c_str()), media);
    EXPECT_EQ(userFolderPath(), root + "/data home/Quillmere");

    // Without going back first, the directory check below would pass even if the second call
    // changed nothing.
    ASSERT_EQ(chdir(startDirectory.c_str()), 0);
    EXPECT_EQ(configure(), "") << "an existing folder is fine";
    EXPECT_EQ(currentDirectory(), root + "/data home/Quillmere");
}

TEST_F(FoldersTest, WithoutXdgDataHomeTheFolderIsUnderTheHomeFolder) {
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    configure();
    EXPECT_EQ(currentDirectory(), root + "/.local/share/Quillmere");
}

TEST_F(FoldersTest, WithoutAUsableFolderBothPathsNameTheMediaFolder) {
    put("not-a-folder", "x");
    // Quillmere cannot be created below a plain file, so the call reports the failure and leaves
    // the current directory alone.
    setenv("XDG_DATA_HOME", (root + "/not-a-folder").c_str(), 1);
    EXPECT_EQ(configure(), "Unable to _wchdir: " + root + "/not-a-folder/Quillmere\n");
    EXPECT_EQ(std::string(getLocalCommonPath().c_str()), media);
    EXPECT_EQ(std::string(getRemoteCommonPath().c_str()), media);
    EXPECT_EQ(currentDirectory(), startDirectory);

    // SetUp removed HOME as well, so there is no folder left to try and the message differs.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(configure(), "Unable to 'getLocalAppDataDir'\n");
    EXPECT_EQ(std::string(getLocalCommonPath().c_str()), media);
}

TEST_F(FoldersTest, CoreModulesStartOnlyOnce) {
    // In a fresh copy of the program: the start happens once a process, so in this one an earlier
    // test or an earlier repetition may have used it up. The copy's exit code is the start count.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct CountingLink : eCoreModulesLink {
                // Counted in the child process: two initCoreModules calls must leave it at 1, the
                // exit code expected below.
                int starts = 0;
                void startCoreModules() override { ++starts; }
            } link;
            setCoreModulesLink(&link);
            initCoreModules();
            initCoreModules();
            setCoreModulesLink(nullptr);
            std::exit(link.starts);
        },
        ::testing::ExitedWithCode(1), "");
    // The style is a global flag, so later death tests would inherit the change.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
