/*
 * Checks how buildArgv merges a command line, a configuration file and the files these name into
 * one argument list. A test puts the files in place, calls build and compares the list it returns;
 * the printed text is kept for the path and log switches. Without another name, tembrall2.ini is
 * read and has to exist, so tests with no use for its options write it empty.
 */
#include "io/config_file.h"
#include "io/file_not_found_exception.h"
#include "platform/log.h"
#include "testing/file_layer_test.h"

#include <string>
#include <vector>

namespace {

class ConfigFileTest : public FileLayerTest {
protected:
    // Runs buildArgv on a command line and returns the final list.
    std::vector<std::string> build(std::vector<std::string> commandLine, const char* configName = nullptr) {
        // The strings and the pointer array are members, so they outlive the call; buildArgv
        // leaves argc and argv describing the final list.
        arguments = std::move(commandLine);
        pointers.clear();
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        int argc = int(pointers.size());
        char** argv = pointers.data();
        testing::internal::CaptureStdout();
        try {
            buildArgv(argc, argv, configName);
        } catch (...) {
            // The capture has to end on the error path too: googletest allows one stdout capture
            // at a time, and the next build would start a second.
            printed = testing::internal::GetCapturedStdout();
            throw;
        }
        printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(argv[argc], nullptr);
        return std::vector<std::string>(argv, argv + argc);
    }

    std::vector<std::string> arguments;
    std::vector<char*> pointers;
    std::string printed;
};

using List = std::vector<std::string>;

TEST_F(ConfigFileTest, TheListIsTheProgramThenTheConfigurationThenTheCommandLine) {
    put("remote/tembrall2.ini", "-c1 -c2\n-c3\n");
    put("remote/more.txt", "-a -b");
    EXPECT_EQ(build({"game.exe", "-x", "@more.txt", "-y"}),
              (List{"game.exe", "-c1", "-c2", "-c3", "-x", "-a", "-b", "-y"}));
    EXPECT_EQ(build({}), (List{"-c1", "-c2", "-c3"})) << "no program name without a command line";
}

TEST_F(ConfigFileTest, CommentsAndIncludesAreRecognisedWhereATokenWouldBegin) {
    put("remote/tembrall2.ini",
        "-a//comment\n-b\n-c // gone\n/* block\ncomment */ -d #include \"inc/extra.ini\" -e\n"
        "-f#include -g/*x*/");
    // inner.erf is included from inc/extra.ini but lies one folder up, beside tembrall2.ini: the
    // name is not taken relative to the including file. Tabs and CR LF separate options just as
    // blanks do.
    put("remote/inc/extra.ini", "  -i1\t-i2\r\n#include   \"inner.erf\"");
    put("remote/inner.erf", "-deep");
    EXPECT_EQ(build({"game"}), (List{"game", "-a//comment", "-b", "-c", "-d", "-i1", "-i2", "-deep", "-e",
                                     "-f#include", "-g/*x*/"}));
}

TEST_F(ConfigFileTest, ResponseFilesOfBothFormsAreExpandedInPlace) {
    put("remote/tembrall2.ini", "");
    put("remote/opts.ERF", "-r1 @nested.txt");
    put("remote/nested.txt", "-r2");
    EXPECT_EQ(build({"game", "-x", "opts.ERF", "-y"}), (List{"game", "-x", "-r1", "-r2", "-y"}));
}

TEST_F(ConfigFileTest, PathSwitchesSetTheCommonPathsAndLeaveTheList) {
    // The short form takes exactly one drive letter: -cpd sets the local path to d:/game/, while
    // -cpde has a letter too many and stays in the list. -cp=c:/data is applied first, with a
    // slash added, and then replaced by -cpd.
    put("remote/tembrall2.ini", "-rcpe -cpde");
    EXPECT_EQ(build({"game", "-cp=c:/data", "-cpd", "-keep"}), (List{"game", "-cpde", "-keep"}));
    EXPECT_STREQ(getLocalCommonPath().c_str(), "d:/game/");
    EXPECT_STREQ(getRemoteCommonPath().c_str(), "e:/game/");
    EXPECT_NE(printed.find(" remote common path is: 'e:/game/' \n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" local common path is: 'c:/data/' \n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" local common path is: 'd:/game/' \n"), std::string::npos) << printed;
}

TEST_F(ConfigFileTest, TheLogSwitchSetsTheLogFile) {
    put("remote/tembrall2.ini", "");
    EXPECT_EQ(build({"game", "-l=run.log"}), (List{"game"}));
    EXPECT_STREQ(getLogFilePath(), "run.log");
    EXPECT_EQ(printed, "use log 'run.log' \n");
}

TEST_F(ConfigFileTest, NoPcfSkipsTheConfigurationFile) {
    put("remote/tembrall2.ini", "-from-config");
    EXPECT_EQ(build({"game", "-a", "-nopcf", "-b"}), (List{"game", "-a", "-fluffy", "-b"}));
    EXPECT_EQ(build({"game", "-loadtest"}), (List{"game", "-from-config", "-loadtest"}));
}

TEST_F(ConfigFileTest, AnotherConfigurationFileCanBeNamed) {
    put("remote/custom.ini", "-custom");
    EXPECT_EQ(build({"game"}, "custom.ini"), (List{"game", "-custom"}));
    std::string local = root + "/local/";
    put("local/sub/own.ini", "-own");
    EXPECT_EQ(build({"game"}, (local + "sub/own.ini").c_str()), (List{"game", "-own"}))
        << "a name under the local common path is made relative to it";
}

TEST_F(ConfigFileTest, TheListAndTheTextHaveFixedLimits) {
    std::string config;
    // 127 options and the program name fill the 128 entries; the closing null that build checks
    // has a place beyond them. With terminators the options take only 527 bytes, so the error that
    // follows concerns the list and not the text.
    for (int i = 1; i < MAX_PTRS; ++i)
        config += "-" + std::to_string(i) + " ";
    put("remote/tembrall2.ini", config);
    EXPECT_EQ(build({"game"}).size(), std::size_t(MAX_PTRS));
    EXPECT_EQ(fatalMessage([this] {
                  build({"game", "-one-more"});
              }),
              "command line: no room for '-one-more' in the argument list.\n"
              "config_file.cpp: buffer overrun (\"ptrsOut\"). incease MAX_PTRS(128)");

    // 2,047 bytes of text with terminators fit; one more byte does not.
    put("remote/tembrall2.ini", std::string(1000, 'a') + " " + std::string(1043, 'b') + " c");
    // The sum is 1001 + 1044 + 2 = 2047 bytes; the program name does not count towards it.
    EXPECT_EQ(build({"game"}).size(), 4u);
    put("remote/tembrall2.ini", std::string(1000, 'a') + " " + std::string(1043, 'b') + " cd");
    EXPECT_EQ(fatalMessage([this] { build({"game"}); }),
              "tembrall2.ini(1): no room for 'cd' in the option text.\n"
              "config_file.cpp: buffer overrun (\"opts\"). incease OPTS_SIZE(2048)");
}

TEST_F(ConfigFileTest, MalformedFilesAreFatalErrors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"-a\n-b /* never\nclosed\n", "tembrall2.ini(4): open comment '/*'."},
        {"#include other.ini\n", "Bad #include \"xxx\" format: ('#include other.ini\n')."},
        {"#include \"open.ini\n", "Bad #include \"xxx\" format: ('#include \"open.ini\n')."},
        {"-a #include \"loop.ini\"", "loop.ini: #include cycle (tembrall2.ini -> loop.ini -> loop.ini)."},
        {"#include \"tembrall2.ini\"", "tembrall2.ini: #include cycle (tembrall2.ini -> tembrall2.ini)."},
    };
    put("remote/loop.ini", "-l #include \"LOOP.ini\"");
    for (const Case& c : cases) {
        put("remote/tembrall2.ini", c.text);
        std::string message = fatalMessage([this] { build({"game"}); });
        // Names are compared without regard to case, so LOOP.ini closes the cycle on loop.ini. The
        // name before the colon keeps the spelling of that #include, while the chain shows it in
        // lower case.
        if (std::string(c.text).find("loop") != std::string::npos)
            EXPECT_EQ(message, "LOOP.ini: #include cycle (tembrall2.ini -> loop.ini -> loop.ini).") << c.text;
        else
            EXPECT_EQ(message, c.error) << c.text;
    }
    // The length 9 is given because a string made from the literal alone would stop at the zero
    // byte.
    put("remote/tembrall2.ini", std::string("-a\n-b\0-c\n", 9));
    EXPECT_EQ(fatalMessage([this] { build({"game"}); }),
              "tembrall2.ini(2): zero byte in the text (the file is not a text file).")
        << "a zero byte would silently end the file";
    put("remote/tembrall2.ini", "#include \"missing.ini\"");
    EXPECT_THROW(build({"game"}), eFileNotFoundException);
    put("remote/tembrall2.ini", "");
    EXPECT_THROW(build({"game", "@missing.txt"}), eFileNotFoundException);
}

TEST_F(ConfigFileTest, AMissingConfigurationFileThrowsNotFound) {
    EXPECT_THROW(build({"game"}), eFileNotFoundException);
}

} // namespace
