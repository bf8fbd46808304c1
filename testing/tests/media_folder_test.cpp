/*
 * Checks that a MediaFolder puts back the process-wide state it or the test changed, that it
 * writes exact bytes, and that the MediaFolderTest fixture makes fatal reports throw and dialogs
 * print.
 */
#include "testing/media_folder_test.h"

#include "io/file_system.h"
#include "io/raw_file.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

std::optional<std::string> dataHome() {
    const char* value = std::getenv("XDG_DATA_HOME");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(MediaFolder, PutsTheFileLayerThePathsAndThePerUserFolderBack) {
    // One round with the variable set and one without, since putting back an absent variable means
    // removing it.
    for (std::optional<std::string> before :
         {std::optional<std::string>("/somewhere/else"), std::optional<std::string>()}) {
        SCOPED_TRACE(before.value_or("no XDG_DATA_HOME"));
        if (before)
            setenv("XDG_DATA_HOME", before->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        setLocalCommonPath("/outer/local");
        setRemoteCommonPath("/outer/remote");
        std::string root;
        {
            MediaFolder folder;
            root = folder.root;
            EXPECT_EQ(getLocalCommonPath().c_str(), root + "/");
            EXPECT_EQ(getRemoteCommonPath().c_str(), root + "/");
            EXPECT_EQ(dataHome(), root + "/user");
            folder.splitCommonPaths("local", "remote");
            EXPECT_EQ(getRemoteCommonPath().c_str(), root + "/remote/");
            folder.put("deep/in/a/file.txt", "x");
            // The loading phase is ended and writes are made to fail on purpose: the end of the
            // folder's scope must undo both, which the checks after it confirm.
            eFS::endLoadingPhase();
            RawFS::failWritesAfter(0);
        }
        EXPECT_FALSE(std::filesystem::exists(root));
        // The path comes back with a slash added: "/outer/local" was set above.
        EXPECT_EQ(std::string(getLocalCommonPath().c_str()), "/outer/local/");
        EXPECT_EQ(std::string(getRemoteCommonPath().c_str()), "/outer/remote/");
        EXPECT_EQ(dataHome(), before);
        EXPECT_TRUE(eFS::isLoadingPhase());
        MediaFolder next;
        EXPECT_TRUE(writeFile(next.pathOf("written.txt").c_str(), "ok", 2)) << "writes fail no more";
    }
    unsetenv("XDG_DATA_HOME");
}

TEST(MediaFolder, WritesNarrowAndWideFilesByteForByte) {
    MediaFolder folder;
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "a".
    folder.put("bytes.bin", std::string("a\0b\r\n", 5));
    EXPECT_EQ(folder.contentOf("bytes.bin"), std::string("a\0b\r\n", 5));
    folder.putWide("wide.ini", u"A\u0142");
    // The mark FF FE, then each UTF-16 unit low byte first: U+0142 becomes 42 01. The literal is
    // split because "A" is a hex digit and would otherwise join the \xFE escape.
    EXPECT_EQ(folder.contentOf("wide.ini"), std::string("\xFF\xFE"
                                                        "A\0\x42\x01",
                                                        6));
    folder.putWide("bare.ini", u"A", false);
    EXPECT_EQ(folder.contentOf("bare.ini"), std::string("A\0", 2));
    EXPECT_TRUE(folder.exists("wide.ini"));
    EXPECT_FALSE(folder.exists("absent.ini"));
}

class MediaFolderFixture : public MediaFolderTest {};

TEST_F(MediaFolderFixture, FatalReportsThrowQuietlyAndDialogsPrintTheirText) {
    // The inner check compares the message thrown, the outer one shows that nothing reached
    // standard output meanwhile.
    EXPECT_EQ(stdoutOf([] { EXPECT_EQ(fatalMessage([] { eErrorf("broken %d", 7); }), "broken 7"); }), "");
    EXPECT_EQ(stderrOf([] { eWarningf("odd"); }), warning("odd"));
}

} // namespace
