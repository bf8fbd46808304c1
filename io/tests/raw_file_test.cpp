/*
 * Checks the file layer on loose files in a real folder tree: names are matched to what is on
 * disk, files are opened, read and written, and folders are created. A data name is sought in the
 * local folder and then in the remote one, whatever its case, while a host path is opened as it
 * stands. A handle keeps a position that seeks and reads share, and asynchronous reads are
 * completed through ipollFile or isyncFile. Some tests change process-wide settings, such as the
 * write limit, the verbose listing or the loading phase, and set them back before they end.
 */
#include "io/file_not_found_exception.h"
#include "io/folders.h"
#include "io/host_path.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RawFile = FileLayerTest;

TEST_F(RawFile, DataNamesFindFilesWhateverTheirCaseAndSeparators) {
    put("remote/Levels/Farm/Map.AR", "farm map");
    EXPECT_EQ(readThroughLayer("levels\\farm\\map.ar"), bytesOf("farm map"));
    EXPECT_EQ(readThroughLayer("LEVELS/FARM/MAP.ar"), bytesOf("farm map"));
    EXPECT_TRUE(fileExists("Levels\\FARM\\map.AR"));
    EXPECT_FALSE(fileExists("levels\\farm\\other.ar"));
}

TEST_F(RawFile, AnExactSpellingWinsOverOthersOfDifferentCase) {
    // This needs a file system that tells case apart, as the two calls would otherwise write one
    // file.
    put("remote/tex.tga", "lower");
    put("remote/TEX.tga", "upper");
    EXPECT_EQ(readThroughLayer("TEX.tga"), bytesOf("upper"));
    EXPECT_EQ(readThroughLayer("tex.tga"), bytesOf("lower"));
}

TEST_F(RawFile, CachedListingsSeeFilesCreatedAfterThem) {
    put("remote/dir/a.txt", "a");
    // This lookup may leave a listing of dir in memory that lacks b.txt. The next one must not
    // take a name's absence from it as final.
    EXPECT_TRUE(fileExists("DIR/A.TXT"));
    put("remote/dir/b.txt", "b");
    EXPECT_TRUE(fileExists("DIR/B.TXT"));
}

TEST_F(RawFile, TheLocalFolderIsSearchedBeforeTheRemoteOne) {
    put("remote/save.dat", "remote copy");
    // Finding the remote copy here must not settle the matter for good: once a local file of that
    // name appears, it has to win.
    EXPECT_EQ(readThroughLayer("save.dat"), bytesOf("remote copy"));
    put("local/save.dat", "local copy");
    EXPECT_EQ(readThroughLayer("save.dat"), bytesOf("local copy"));
}

// A tool's command line names files by host path; data names stay under the common paths even
// when a file of the same name exists at the root of a common path.
TEST_F(RawFile, AHostPathIsOpenedAsItStandsAndNotUnderTheCommonPaths) {
    std::string outside = put("elsewhere/level.ar", "outside");
    put("remote/elsewhere/level.ar", "under remote");
    // The test depends on an absolute path. The remote folder has a file at the same relative
    // place, so the content tells which one was opened.
    ASSERT_EQ(outside.front(), '/');
    EXPECT_EQ(readThroughLayer(outside.c_str()), bytesOf("outside"));
    EXPECT_EQ(readThroughLayer("elsewhere/level.ar"), bytesOf("under remote"));
    EXPECT_THROW(openFile((pathOf("elsewhere") + "/missing.ar").c_str()), eFileNotFoundException);
}

TEST_F(RawFile, AMissingFileThrowsWithItsName) {
    try {
        openFile("levels\\missing.ar");
        FAIL() << "no exception";
    } catch (const eFileNotFoundException& e) {
        // The message repeats the name as the caller gave it, backslash included, and not a host
        // path that was tried.
        EXPECT_STREQ(e.getMessage().c_str(), "File not found:\r\nlevels\\missing.ar");
    }
    EXPECT_THROW(loadFile("nothing.txt", nullptr, 0), eFileNotFoundException);
}

TEST_F(RawFile, ReadsStartWhereTheLastSeekPutThePosition) {
    put("remote/digits.txt", "0123456789");
    eFileHandle handle = openFile("digits.txt");
    EXPECT_EQ(getFileSize(handle), 10);
    // The reads fill three of the four bytes, so the last one stays zero and ends the string.
    char text[4] = {};
    seekFile(handle, 6);
    readFile(handle, text, 3);
    EXPECT_STREQ(text, "678");
    seekFile(handle, 2);
    ireadFile(handle, text, 3);
    EXPECT_FALSE(ipollFile(handle)) << "a plain handle has its data at once";
    EXPECT_STREQ(text, "234");
    // The asynchronous read took bytes 2 to 4, so this one starts at 5. It leaves the position at
    // 8 with two bytes to go, which is why the next read of three reports readBytes=2.
    readFile(handle, text, 3);
    EXPECT_STREQ(text, "567") << "the asynchronous read moved the position";
    std::string message = fatalMessage([&] { readFile(handle, text, 3); });
    EXPECT_EQ(message, "Unable to read file - no data (readBytes=2, requestedBytes=3).");
    closeFile(handle);
}

// A plain handle's read fails at once; either way the position ends past the bytes asked for.
TEST_F(RawFile, PlainReadsPastTheEndAreFatalAndMoveThePositionAsAsked) {
    put("remote/data.bin", patternBytes(1000));
    struct Case {
        int at, n;
        const char* message;
    };
    // At 1000 nothing is left and the read reports the end of the file. At 990 ten of twenty bytes
    // arrive, which is reported as a mismatch. Both must leave the position at 1010.
    const Case cases[] = {
        {1000, 10, "ireadFile: ERROR_HANDLE_EOF"},
        {990, 20, "ireadFile: bytesRead (10) != _NumPendingBytes (20)"},
    };
    for (const Case& c : cases) {
        eFileHandle handle = RawFS::open("data.bin", false);
        Bytes bytes(std::size_t(c.n));
        RawFS::seek(handle, c.at);
        EXPECT_EQ(fatalMessage([&] { ireadFile(handle, bytes.data(), c.n); }), c.message);
        EXPECT_FALSE(ipollFile(handle)) << "nothing is left pending after a failed read";
        // A seek by 0 from the current position returns it without moving it.
        EXPECT_EQ(lseek(handle, 0, SEEK_CUR), c.at + c.n) << c.message;
        RawFS::close(handle);
    }
}

TEST_F(RawFile, OverlappedReadsCompleteAtTheFirstPollOrWait) {
    put("remote/data.bin", patternBytes(1000));
    eFileHandle handle = RawFS::open("data.bin", true);
    Bytes first(400), second(600);
    // The buffers must stay alive until a poll or wait has completed the read. The second read
    // starts at 400 without a seek, so the two together give the whole file.
    ireadFile(handle, first.data(), 400);
    EXPECT_FALSE(ipollFile(handle));
    ireadFile(handle, second.data(), 600);
    isyncFile(handle);
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(all, patternBytes(1000));
    EXPECT_FALSE(ipollFile(handle)) << "nothing is pending any more";

    // The position is now 1000, the end of the file. Issuing the read reports nothing; the error
    // comes from the call that completes it, and the message begins with that call's name.
    ireadFile(handle, first.data(), 10);
    EXPECT_EQ(fatalMessage([&] { isyncFile(handle); }), "isyncFile: ERROR_HANDLE_EOF");
    RawFS::seek(handle, 990);
    ireadFile(handle, first.data(), 20);
    EXPECT_EQ(fatalMessage([&] { ipollFile(handle); }), "ipollFile: bytesRead (10) != _NumPendingBytes (20)");
    RawFS::close(handle);
}

TEST_F(RawFile, LoadFileAddsATerminatorWhenAskedForExtraBytes) {
    put("remote/text.ini", "key=value");
    int size = -1;
    // size gives the 9 bytes of the file without the extra one, which is zero and lets the buffer
    // be used as a C string. Further down, freeing a null buffer must do nothing.
    std::uint8_t* text = loadFile("text.ini", &size, 1);
    EXPECT_EQ(size, 9);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "key=value");
    eFS::freeBuffer(text);
    eFS::freeBuffer(nullptr);
}

TEST_F(RawFile, WriteFileReplacesAFileOnlyWhenEveryByteWasWritten) {
    std::string target = root + "/local/save.dat";
    ASSERT_TRUE(writeFile(target.c_str(), "first save", 10));
    EXPECT_EQ(fileBytes("local/save.dat"), bytesOf("first save"));

    Bytes big = patternBytes(100000);
    testing::internal::CaptureStderr();
    // From here a write stops after 5000 bytes, much as on a full disk. The limit is lifted
    // straight after the call, since the last write of this test must go through whole.
    RawFS::failWritesAfter(5000);
    bool written = writeFile(target.c_str(), big.data(), std::uint32_t(big.size()));
    RawFS::failWritesAfter(-1);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written) << "a short write is a failure";
    EXPECT_NE(warning.find("Can't write 100000 bytes to output file <" + target + ">.\n(5000 written)."),
              std::string::npos)
        << warning;
    EXPECT_EQ(fileBytes("local/save.dat"), bytesOf("first save")) << "the previous save survives";
    // The folder must hold save.dat alone. New content gets its final name by a rename once it is
    // complete, so a failed write has to remove its partial file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/local"), {}), 1) << "no leftovers";

    ASSERT_TRUE(writeFile(target.c_str(), big.data(), std::uint32_t(big.size())));
    EXPECT_EQ(fileBytes("local/save.dat"), big);
}

// A pipe (as a device would) takes the bytes in place: a file renamed over it would replace the
// node itself, and root would lose "/dev/null" that way. Without a reader the write fails at once.
TEST_F(RawFile, WriteFileWritesIntoAPipeAndLeavesItAPipe) {
    std::string pipe = root + "/local/out.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeFile(pipe.c_str(), "lost", 4)) << "nobody reads";
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Can't create file <" + pipe + ">."), std::string::npos) << warnings;

    // Opening for reading without blocking succeeds at once, while a blocking open would wait for
    // a writer that this same thread has yet to start. The 7 bytes fit into the pipe's buffer, so
    // writeFile can finish before they are read.
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writeFile(pipe.c_str(), "through", 7));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    ::close(reader);
    struct stat status;
    ASSERT_EQ(stat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/local"), {}), 1) << "no leftovers";
}

TEST_F(RawFile, WriteFileFailsWhenTheFileCannotBeCreated) {
    testing::internal::CaptureStderr();
    // writeFile makes no missing folders, so this fails; createDirectories has to be called first
    // where they may be absent.
    std::string target = root + "/no/such/folder/x.dat";
    EXPECT_FALSE(writeFile(target.c_str(), "x", 1));
    std::string readOnly = put("local/locked.dat", "keep");
    // Renaming a new file over this one needs write permission on the folder and not on the file,
    // so the system alone would allow it. The refusal has to come from a check of the file itself.
    chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(isFileWritable(readOnly.c_str()));
    EXPECT_FALSE(writeFile(readOnly.c_str(), "lost", 4));
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Can't create file <" + target + ">."), std::string::npos) << warnings;
    EXPECT_EQ(fileBytes("local/locked.dat"), bytesOf("keep"));
    // A file that does not exist yet counts as writable when it could be created.
    EXPECT_TRUE(isFileWritable((root + "/local/new.dat").c_str()));
}

TEST_F(RawFile, CreateDirectoriesMakesEveryFolderBeforeTheFileName) {
    // The part after the last separator is taken as a file name and is not created, so a path
    // meant wholly as folders needs a separator at its end.
    createDirectories("a/b/c.txt");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/local/a/b"));
    EXPECT_FALSE(std::filesystem::exists(root + "/local/a/b/c.txt"));
    createDirectories("A\\B\\d\\e.txt");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/local/a/b/d"))
        << "existing folders are found in any case";
    // A plain file stands where a folder is needed, so sub cannot be made below it. The error
    // shows the normalised folder name, with backslashes and without x.txt.
    put("local/plain", "a file");
    EXPECT_EQ(fatalMessage([] {
                  createDirectories("plain/sub/x.txt");
              }).rfind("Cannot CreateDirectory \"plain\\sub\"", 0),
              0u);
}

TEST_F(RawFile, DriveNamesGoToThePerUserFolder) {
    // The per-user folder is derived from this variable, so it must be set before userFolderPath
    // is called to keep the files inside the test's own tree.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    std::string user = userFolderPath();
    std::filesystem::create_directories(user + "/Tmp/Tex");
    EXPECT_EQ(hostPath("c:/scene_dump.esd"), user + "/scene_dump.esd");
    // Folders that do not exist keep the spelling they were given. For the file created below, the
    // spelling on disk replaces the one asked for.
    EXPECT_EQ(hostPath("C:\\other\\new\\a.tga"), user + "/other/new/a.tga");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the lookup.
    std::ofstream(user + "/Tmp/Tex/A.tga") << "x";
    EXPECT_EQ(hostPath("c:\\tmp\\tex\\a.TGA"), user + "/Tmp/Tex/A.tga");
    EXPECT_EQ(hostPath("c:"), user + "/");
    EXPECT_EQ(hostPath("./c:/x"), "./c:/x") << "only a leading drive is mapped";
}

// Deep names: a folder that exists as spelled is kept, and matching goes on below it.
TEST_F(RawFile, HostPathsMatchCaseBelowTheDeepestFolderSpelledAsOnDisk) {
    put("remote/Deep/Er/Folder/File.txt", "x");
    std::string base = root + "/remote/Deep/Er/";
    struct Case {
        const char* name;
        const char* expected;
    };
    // Parts that do not exist, such as new/x.txt, stay as written, and .. stays in the result
    // instead of being folded away. A file in the place of a folder is still matched, and the rest
    // is appended unchanged.
    const Case cases[] = {
        {"Folder/file.TXT", "Folder/File.txt"},     {"folder/FILE.txt", "Folder/File.txt"},
        {"Folder/new/x.txt", "Folder/new/x.txt"},   {"../Er/FOLDER/file.txt", "../Er/Folder/File.txt"},
        {"Folder/FILE.TXT/x", "Folder/File.txt/x"}, {"Folder/File.txt/x", "Folder/File.txt/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostPath((base + c.name).c_str()), base + c.expected) << c.name;
    std::string lowered = root + "/remote/deep/er/folder/file.txt";
    EXPECT_EQ(hostPath(lowered.c_str()), base + "Folder/File.txt") << "every level differs in case";
}

struct CountingCallback final : eFS::FileOpenCallback {
    void fileOpened() override { ++opened; }
    int opened = 0;
};

TEST_F(RawFile, TheOpenCallbackIsToldOfEveryOpenedFile) {
    put("remote/a.txt", "a");
    CountingCallback callback;
    eFS::setFileOpenCallback(&callback);
    // One call from openFile and one from loadFile make up the expected 2.
    closeFile(openFile("a.txt"));
    eFS::freeBuffer(loadFile("a.txt", nullptr, 0));
    EXPECT_TRUE(fileExists("a.txt"));
    EXPECT_EQ(callback.opened, 2) << "existence tests open nothing for the caller";
}

TEST_F(RawFile, AccessOutsideALoadingPhaseIsReportedAndStillDone) {
    put("remote/late.txt", "late");
    eFS::endLoadingPhase();
    testing::internal::CaptureStderr();
    EXPECT_EQ(readThroughLayer("late.txt"), bytesOf("late"));
    EXPECT_TRUE(fileExists("late.txt"));
    std::string reports = testing::internal::GetCapturedStderr();
    // Opening a file and merely testing for it are reported in different words, so the output
    // tells which of the two calls came too late.
    EXPECT_NE(reports.find("Loading file 'late.txt' in RUNTIME."), std::string::npos) << reports;
    EXPECT_NE(reports.find("Accessing file 'late.txt' in RUNTIME."), std::string::npos) << reports;
    // beginLoadingPhase returns whether a phase was already on: false after the endLoadingPhase
    // above, then true. The first call also turns the phase on again.
    EXPECT_FALSE(eFS::beginLoadingPhase());
    EXPECT_TRUE(eFS::beginLoadingPhase());
}

TEST_F(RawFile, TheListingShowsOpenedFilesWithTheirSize) {
    put("remote/big.bin", patternBytes(1500 * 1024));
    put("remote/small.bin", patternBytes(10));
    RawFS::setVerboseRemote(true);
    testing::internal::CaptureStdout();
    // A file read by loadFile is listed in the same way as one opened by openFile, so both lines
    // below begin with openFile.
    eFS::freeBuffer(loadFile("small.bin", nullptr, 0));
    eFileHandle handle = openFile("big.bin");
    char byte;
    readFile(handle, &byte, 1);
    closeFile(handle);
    std::string listing = testing::internal::GetCapturedStdout();
    RawFS::setVerboseRemote(false);
    // Sizes are in units of 1024 bytes, in a field six characters wide with a comma between
    // thousands. 1500 * 1024 bytes give 1,500, and 10 bytes show as 1 and not as 0.
    EXPECT_NE(listing.find("        openFile (     1 kB): '"), std::string::npos) << listing;
    EXPECT_NE(listing.find("        openFile ( 1,500 kB): '"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'   [.]\n"), std::string::npos) << listing;
}

} // namespace
