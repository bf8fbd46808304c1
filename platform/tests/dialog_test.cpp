/*
 * Tests when a run counts as unattended and what the error dialog does then: it prints its text to
 * standard error and answers without a user. The unattended switch and the application name
 * outlive a test, so tests that change them put them back, while environment variables go back
 * through Environment's destructor. The step from a pressed button to an answer is tested through
 * dialogAnswer alone.
 */
#include "platform/dialog.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class Environment {
public:
    // Values go back in the order they were saved, so a name should be set once per object: a
    // second set would save the first one's value and restore that last.
    ~Environment() {
        for (const auto& [name, value] : _saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv or unsetenv can invalidate the pointer from
        // getenv. An empty optional means the variable was not set, which differs from an empty
        // string.
        _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST(Unattended, FollowsTheEnvironmentAndTheAutomaticSwitch) {
    // An empty display name counts as none. In the first column "" and "0" ask for nothing while
    // "1" and "yes" do, and the offscreen and dummy drivers make the run unattended even with a
    // display.
    const struct {
        const char* quill;
        const char* display;
        const char* wayland;
        const char* driver;
        bool unattended;
    } cases[] = {
        {nullptr, ":0", nullptr, nullptr, false},    {nullptr, nullptr, "wayland-0", "wayland", false},
        {nullptr, nullptr, nullptr, nullptr, true},  {nullptr, "", "", nullptr, true},
        {"1", ":0", nullptr, nullptr, true},         {"yes", ":0", nullptr, nullptr, true},
        {"0", ":0", nullptr, nullptr, false},        {"", ":0", nullptr, nullptr, false},
        {nullptr, ":0", nullptr, "offscreen", true}, {nullptr, ":0", nullptr, "dummy", true},
        {nullptr, ":0", nullptr, "x11", false},
    };
    for (const auto& c : cases) {
        Environment env;
        env.set("QUILL_UNATTENDED", c.quill);
        env.set("DISPLAY", c.display);
        env.set("WAYLAND_DISPLAY", c.wayland);
        env.set("SDL_VIDEODRIVER", c.driver);
        SCOPED_TRACE(testing::Message() << "QUILL_UNATTENDED=" << (c.quill ? c.quill : "-")
                                        << " DISPLAY=" << (c.display ? c.display : "-")
                                        << " SDL_VIDEODRIVER=" << (c.driver ? c.driver : "-"));
        EXPECT_EQ(isUnattended(), c.unattended);
        setUnattended(true);
        EXPECT_TRUE(isUnattended());
        setUnattended(false);
        // Clearing the switch goes back to what the environment says; it does not force an
        // attended run.
        EXPECT_EQ(isUnattended(), c.unattended);
    }
}

TEST(Dialog, UnattendedErrorDialogPrintsItsTextAndAnswersAbortOrIgnore) {
    setUnattended(true);
    const struct {
        int mode;
        const char* printed;
    } cases[] = {
        {ERROR_DIALOG_FATAL, "Quillmere Error: disk full\nretry?\n"},
        {ERROR_DIALOG_FILE_WRITE, "Quillmere: creation error...: disk full\nretry?\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(showErrorDialog("disk full\nretry?", c.mode), ERROR_DIALOG_ABORT);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
    setUnattended(false);
}

TEST(Dialog, ApplicationNameIsCutToItsField) {
    EXPECT_STREQ(getApplicationName(), "Quillmere");
    const std::string longName(1000, 'T');
    setApplicationName(longName.c_str());
    // The name is cut, not refused: of 1000 characters the first 255 remain.
    EXPECT_EQ(std::string(getApplicationName()), longName.substr(0, 255));
    setApplicationName("Quillmere");
}

} // namespace

namespace {

// In these rows -1 stands for a dialog closed without a button; a real button comes back unchanged
// as the answer.
TEST(Dialog, TheCloseBoxAbortsAFatalReportAndAnswersDebugToTheWriteQuestion) {
    const struct {
        int mode;
        int button;
        int answer;
    } cases[] = {
        {ERROR_DIALOG_FATAL, -1, ERROR_DIALOG_ABORT},
        {ERROR_DIALOG_FATAL, ERROR_DIALOG_DEBUG, ERROR_DIALOG_DEBUG},
        {ERROR_DIALOG_FATAL, ERROR_DIALOG_ABORT, ERROR_DIALOG_ABORT},
        {ERROR_DIALOG_FILE_WRITE, -1, ERROR_DIALOG_DEBUG},
        {ERROR_DIALOG_FILE_WRITE, ERROR_DIALOG_RETRY, ERROR_DIALOG_RETRY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogAnswer(c.mode, c.button), c.answer) << c.mode << " " << c.button;
}

} // namespace
