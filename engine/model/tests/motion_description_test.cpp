/*
 * Checks the text form of motion descriptions and the archive form of animation clips. The text
 * tests run strings through the parser and compare the clips, or the fatal message with its file
 * and line. The archive tests write a clip to bytes and read it back, at two versions or after the
 * bytes were damaged by hand. The damage relies on fixed byte offsets, so a change to the archive
 * layout has to be followed there.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/model/anim_clip.h"
#include "engine/model/motion_description.h"
#include "engine/model/tests/model_test_support.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

eMotionDescription parse(const std::string& text) {
    eMotionDescription description;
    parsePvaText(description, "horse.pva", text.data(), int(text.size()));
    return description;
}

// Flattens a clip to "motion|clip start end" so that one string comparison covers all four fields.
// A frame that was not given prints as "-", which keeps it apart from a frame of 0; fractions are
// cut off.
std::string clipText(const ePvaClip& clip) {
    auto frame = [](float f) { return f == PVA_NOT_GIVEN ? std::string("-") : std::to_string(int(f)); };
    return std::string(clip.motionName.c_str()) + "|" + clip.clipName.c_str() + " " + frame(clip.startFrame) +
           " " + frame(clip.endFrame);
}

TEST(MotionDescription, ReadsClipLinesAsTheGrammarSays) {
    struct Case {
        const char* line;
        const char* clip;
    };
    // The left side is the line as written, the right side what clipText makes of the parsed clip.
    // In the first case $(Model) comes through as it stands, and in the second an empty motion
    // name is taken from the clip name.
    const Case cases[] = {
        {"run | horse_run_$(Model) 5 40", "run|horse_run_$(Model) 5 40"},
        {"| idle", "idle|idle - -"},
        {"walk|walk 10", "walk|walk 10 -"},
        // Options end the line and change nothing.
        {"trot|trot 3 10 zero", "trot|trot 3 10"},
        {"trot|trot 3 10 ZeroX zeroz", "trot|trot 3 10"},
        {"trot|trot zero", "trot|trot - -"},
        // A word before a number is no option: both numbers read as 0.
        {"trot|trot zero 3", "trot|trot 0 0"},
        // The number 444444 is "not given" itself.
        {"trot|trot 444444 12", "trot|trot - 12"},
        // Anything after the second number is ignored.
        {"trot|trot 1 2 3", "trot|trot 1 2"},
        {"trot|  trot", "trot|trot - -"},
    };
    for (const Case& c : cases) {
        ePvaClip clip;
        parsePvaClipLine(c.line, clip, ePvaReader("a.pva", 1));
        EXPECT_EQ(clipText(clip), c.clip) << c.line;
    }
}

TEST(MotionDescription, ReadsAttributesCommentsAndTheSingleClipForm) {
    eMotionDescription description =
        parse("; header\nSCALE = 2.5\nmodels=a, b,,c // comment\n\nidle|horse_idle ; tail\n");
    EXPECT_FLOAT_EQ(description.scale, 2.5f);
    // The list is split at each comma and nothing else: "a, b,,c" gives four names, with the blank
    // before b kept and an empty name between the two commas. The blank before the // comment is
    // dropped, so the last name is "c".
    ASSERT_EQ(description.models.count(), 4);
    EXPECT_STREQ(description.models[0].c_str(), "a");
    EXPECT_STREQ(description.models[1].c_str(), " b");
    EXPECT_STREQ(description.models[2].c_str(), "");
    EXPECT_STREQ(description.models[3].c_str(), "c");
    ASSERT_EQ(description.clips.size(), 1u);
    EXPECT_EQ(clipText(description.clips[0]), "idle|horse_idle - -");
    EXPECT_FLOAT_EQ(parse("scale=fast").scale, 0.0f);

    eMotionDescription single;
    // The text after "?" becomes the clip name itself, under the motion name "default", with the
    // scale left at 1.
    parsePvaFile(single, "?horses\\idle");
    ASSERT_EQ(single.clips.size(), 1u);
    EXPECT_EQ(clipText(single.clips[0]), "default|horses\\idle - -");
    EXPECT_FLOAT_EQ(single.scale, 1.0f);
}

TEST_F(FatalReportTest, MotionDescriptionFaultsNameFileAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"idle|idle\nrun|run fast\n", "\nhorse.pva(2): unknown option \"fast\"."},
        {"speed=2\n", "\nhorse.pva(1): Unrecognized attribute 'speed' in pva file."},
        {"idle|a\n\nIDLE|b\n", "\nhorse.pva(3): motion name \"IDLE\" already defined."},
        {"run|run -3\n",
         "\nhorse.pva(1): Negative number (-3) impossible here. Use numbers from [0..range]."},
        {"run|run 3 -1\n",
         "\nhorse.pva(1): Negative number (-1) impossible here. Use numbers from [0..range]."},
        {"idle\n", "\nhorse.pva(1): '|' expected in clip line \"idle\"."},
        {"idle|   \n", "\nhorse.pva(1): clip name expected after '|' in \"idle|\"."},
        {"idle|a\n" + std::string(1025, 'x') + "\n", "\nhorse.pva(2): line longer than 1024 characters."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fatalMessage([&] { parse(c.text); }), c.message);
    // A line of exactly the limit is read.
    EXPECT_EQ(parse("idle|" + std::string(1019, 'x')).clips.size(), 1u);
}

class AnimClipArchive : public ModelTest {};

eRef<eAnimClip> sampleClip() {
    eRef<eAnimClip> clip(new eAnimClip);
    clip->rangeStart = 10.0f;
    clip->rangeEnd = 40.0f;
    eAnimClipEntry entry;
    entry.nodeName = eString("Bip01 Head");
    entry.srpCtrl = new eSRPCombineCtrl(new eFloatLeafCtrl(1.0f), new eRotationLeafCtrl(eQuat::identity()),
                                        new ePoint3LeafCtrl(ePoint3(1, 2, 3)));
    entry.visCtrl = new eFloatLeafCtrl(0.5f);
    entry.soundCtrl = new eFloatLeafCtrl(0.25f);
    clip->entries.push_back(entry);
    eAnimClipEntry second;
    second.nodeName = eString("tail");
    // The second entry uses the first one's controller object, so that a round trip can show
    // whether sharing survives.
    second.visCtrl = entry.visCtrl;
    clip->entries.push_back(second);
    return clip;
}

TEST_F(AnimClipArchive, SoundControllersComeWithVersion159) {
    eRef<eAnimClip> clip = sampleClip();
    for (int version : {158, 159}) {
        eRef<eAnimClip> read = roundTrip(clip.get(), version);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->entries.size(), 2u);
        EXPECT_FLOAT_EQ(read->rangeStart, 10.0f);
        EXPECT_FLOAT_EQ(read->rangeEnd, 40.0f);
        EXPECT_STREQ(read->entries[0].nodeName.c_str(), "Bip01 Head");
        ASSERT_TRUE(read->entries[0].srpCtrl);
        EXPECT_FLOAT_EQ(read->entries[0].srpCtrl->evaluate(0.0f).position.z, 3.0f);
        // Compares addresses, not values: two equal copies would fail here.
        EXPECT_EQ(read->entries[0].visCtrl.get(), read->entries[1].visCtrl.get());
        EXPECT_EQ(bool(read->entries[0].soundCtrl), version >= 159) << version;
    }
}

TEST_F(AnimClipArchive, RefusesCountsBeyondTheDataAndForeignControllers) {
    // What was read before the damage is left to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eRef<eAnimClip> clip = sampleClip();
    std::vector<std::uint8_t> bytes = archiveBytes(clip.get(), 159);
    // The entry count follows the root's tag and class id.
    const std::size_t countAt = 12 + 4 + 4;
    // Reading back the 2 entries of sampleClip proves that countAt points at the count before
    // anything is overwritten there.
    std::int32_t count = 0;
    std::memcpy(&count, bytes.data() + countAt, 4);
    ASSERT_EQ(count, 2);
    std::vector<std::uint8_t> huge = bytes;
    // 0x10000000 is 268435456 entries, far more than the few bytes that follow could hold.
    const std::int32_t many = 0x10000000;
    std::memcpy(huge.data() + countAt, &many, 4);
    EXPECT_NE(fatalMessage([&] { readArchive<eAnimClip>(huge); }).find("count"), std::string::npos);

    // A visibility controller where the SRP controller belongs.
    eRef<eAnimClip> wrong(new eAnimClip);
    eAnimClipEntry entry;
    entry.nodeName = eString("n");
    entry.soundCtrl = new eFloatLeafCtrl(1.0f);
    wrong->entries.push_back(entry);
    // Sound controllers are written from version 159 on; at 158 there would be no sound reference
    // to move.
    std::vector<std::uint8_t> swapped = archiveBytes(wrong.get(), 158 + 1);
    // Move the sound reference (a new object) into the SRP slot: drop the two null tags before it.
    std::vector<std::uint8_t> moved;
    // Skips the count, two more 4-byte words and the one character of the name "n": 20 + 4 + 4 + 4
    // + 1 = 33. A longer node name would shift this offset.
    const std::size_t nameEnd = countAt + 4 + 4 + 4 + 1;
    moved.insert(moved.end(), swapped.begin(), swapped.begin() + std::ptrdiff_t(nameEnd));
    // Leaves out 8 bytes, the two null tags, so the sound object follows the name directly. The
    // last 8 bytes are held back and appended after two new null tags, so the archive keeps its
    // length and only the order of the references differs.
    moved.insert(moved.end(), swapped.begin() + std::ptrdiff_t(nameEnd + 8), swapped.end() - 8);
    const std::int32_t null = 1;
    for (int i = 0; i < 2; ++i)
        moved.insert(moved.end() - 0, reinterpret_cast<const std::uint8_t*>(&null),
                     reinterpret_cast<const std::uint8_t*>(&null) + 4);
    moved.insert(moved.end(), swapped.end() - 8, swapped.end());
    std::string message = fatalMessage([&] { readArchive<eAnimClip>(moved); });
    EXPECT_NE(message.find("where eCtrl<eSRP> is expected"), std::string::npos) << message;
}

TEST_F(AnimClipArchive, RefusesAFrameRangeThatIsNotOne) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    // Not a number, a finite value far too large and an infinity. The archive is written outside
    // fatalMessage, so the refusal being tested is that of the reader.
    for (float bad : {std::nanf(""), 1.0e30f, -std::numeric_limits<float>::infinity()}) {
        eRef<eAnimClip> clip = sampleClip();
        clip->rangeEnd = bad;
        std::vector<std::uint8_t> bytes = archiveBytes(clip.get(), 159);
        std::string message = fatalMessage([&] { readArchive<eAnimClip>(bytes); });
        EXPECT_NE(message.find("is not a range of frames"), std::string::npos) << bad << ": " << message;
    }
}

} // namespace
