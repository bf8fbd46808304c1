/*
 * Pins down how leaf controllers turn keys into values, how they answer outside their keys, and
 * how eSRPCombineCtrl puts a scale, a rotation and a position leaf together. Controllers are built
 * key by key, asked by frame, then compared, hashed, dumped, archived and cloned. The archive
 * tests either write a controller to bytes and read it back, or put a faulty byte stream together
 * by hand and look for the message of the exception it raises.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/tests/anim_test_support.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using KeyCtrl = AnimClassesTest;

// Keys (0, 0) and (10, 1) with flat tangents, the given tangents at the ends.
eRef<eFloatLeafCtrl> rampCtrl(std::int32_t before, std::int32_t after, float inFirst = 0, float outLast = 0) {
    // Flat tangents make the curve 3*s*s - 2*s*s*s between the keys, with s = frame / 10: frame
    // 2.5 gives 0.1875 - 0.03125 = 0.15625.
    eRef<eFloatLeafCtrl> ctrl(new eFloatLeafCtrl);
    ctrl->addKey(eFloatKey{0.0f, 0.0f, inFirst, 0.0f});
    ctrl->addKey(eFloatKey{10.0f, 1.0f, 0.0f, outLast});
    ctrl->setOutOfRange(before, after);
    return ctrl;
}

TEST_F(KeyCtrl, FloatKeysFollowTheCurveAndTheOutOfRangeModes) {
    // The plain ramp supplies expected values for the repeating modes, so those rows check which
    // frame is looked up, while the rows with literal values fix the curve itself.
    eRef<eFloatLeafCtrl> plain = rampCtrl(0, 0);
    const float at2 = plain->evaluate(2.0f), at8 = plain->evaluate(8.0f), at5 = plain->evaluate(5.0f);
    // After the last key, modes 1 and 2 start over (23 becomes 3), 3 runs back and forth (12
    // becomes 8), 4 follows the end tangent (1 + 5 * 0.1 = 1.5) and 5 starts over one rise higher
    // (30 gives 3). Before the first key, mode 4 multiplies the in tangent by the distance
    // outwards, so -5 gives +0.5. A frame right on the last key already wraps to 0 in mode 1, but
    // still gives 1 in mode 3.
    struct Case {
        std::int32_t before, after;
        float inFirst, outLast, frame, expected;
    } cases[] = {
        {0, 0, 0, 0, 5, 0.5f},     {0, 0, 0, 0, 2.5f, 0.15625f}, {0, 0, 0, 0, -5, 0},
        {0, 0, 0, 0, 15, 1},       {0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 10, 1},
        {0, 1, 0, 0, 12, at2},     {0, 1, 0, 0, 10, 0},          {0, 2, 0, 0, 23, plain->evaluate(3.0f)},
        {0, 3, 0, 0, 12, at8},     {0, 3, 0, 0, 20, 0},          {0, 3, 0, 0, 10, 1},
        {0, 4, 0, 0.1f, 15, 1.5f}, {4, 0, 0.1f, 0, -5, 0.5f},    {0, 5, 0, 0, 15, 1 + at5},
        {0, 5, 0, 0, 30, 3},       {5, 0, 0, 0, -5, -1 + at5},   {1, 0, 0, 0, -8, at2},
    };
    for (const Case& c : cases) {
        eRef<eFloatLeafCtrl> ctrl = rampCtrl(c.before, c.after, c.inFirst, c.outLast);
        EXPECT_NEAR(ctrl->evaluate(c.frame), c.expected, 1e-5f)
            << "modes " << c.before << "/" << c.after << " at " << c.frame;
    }
    EXPECT_EQ(at5, 0.5f);
}

TEST_F(KeyCtrl, FewKeysGiveTheConstantOrTheOneValue) {
    eFloatLeafCtrl none(2.5f);
    EXPECT_EQ(none.evaluate(-100.0f), 2.5f);
    EXPECT_FALSE(none.isAnimated());
    // A single key has no segment to extend: following the tangent of 1 in mode 4 would reach 7 +
    // 96 = 103 at frame 100. Having a key is enough to count as animated, even though the value
    // stays the same.
    eFloatLeafCtrl one;
    one.addKey(eFloatKey{4.0f, 7.0f, 1.0f, 1.0f});
    one.setOutOfRange(4, 4);
    EXPECT_EQ(one.evaluate(100.0f), 7.0f);
    EXPECT_TRUE(one.isAnimated());
    EXPECT_EQ(ePoint3LeafCtrl().evaluate(1.0f), ePoint3(0, 0, 0));
}

TEST_F(KeyCtrl, PointKeysBlendPerComponentWithTheirTangents) {
    ePoint3LeafCtrl ctrl;
    ctrl.addKey(ePoint3Key{0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    ctrl.addKey(ePoint3Key{10.0f, {10, -20, 4}, {0, 0, 0}, {1, 0, 0}});
    ctrl.setOutOfRange(0, 4);
    ePoint3 mid = ctrl.evaluate(5.0f);
    EXPECT_NEAR(mid.x, 5.0f, 1e-5f);
    EXPECT_NEAR(mid.y, -10.0f, 1e-5f);
    EXPECT_NEAR(mid.z, 2.0f, 1e-5f);
    // The last key's out tangent is 1 in x and 0 elsewhere, so two frames on x is 10 + 2 * 1 = 12
    // while y and z hold.
    EXPECT_EQ(ctrl.evaluate(12.0f), ePoint3(12, -20, 4));
}

// Puts one packed quaternion into the three slots after the time, so a key is described by its
// time and a single rotation.
eRotationKey rotationKey(float time, const eQuat& value) {
    const ePackedQuat packed = ePackedQuat::pack(value);
    return eRotationKey{time, packed, packed, packed};
}

TEST_F(KeyCtrl, RotationKeysBlendNormalisedInsideAndRepeatRelatively) {
    const float half = std::sqrt(0.5f);
    eRotationLeafCtrl ctrl;
    ctrl.addKey(rotationKey(0.0f, eQuat::identity()));
    ctrl.addKey(rotationKey(10.0f, eQuat(0, 0, half, half))); // a quarter turn about z
    eQuat mid = ctrl.evaluate(5.0f);
    EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, 1e-5f);
    // z is the sine of half the angle: half of 45 degrees is 0.3926991 radians. The tolerance is
    // wider than for the length because the keys went through 16-bit packing.
    EXPECT_NEAR(mid.z, std::sin(0.3926991f), 2e-3f); // an eighth turn
    EXPECT_TRUE(ctrl.evaluate(0.0f).equals(eQuat(0, 0, 0, 0.99997f), 1e-4f));

    // Each repetition adds another quarter turn: at 20 the rotation is half a turn.
    ctrl.setOutOfRange(0, 5);
    eQuat twice = ctrl.evaluate(20.0f);
    // The sign is dropped because a quaternion and its negative stand for the same rotation.
    EXPECT_NEAR(std::fabs(twice.z), 1.0f, 2e-3f);

    // Linear extrapolation adds the powered control without normalising.
    ctrl.setOutOfRange(4, 4);
    eQuat beyond = ctrl.evaluate(11.0f);
    // A unit quaternion would sum to 1 here, so a sum above 1.5 shows that the result was left
    // unnormalised.
    EXPECT_GT(beyond.x * beyond.x + beyond.y * beyond.y + beyond.z * beyond.z + beyond.w * beyond.w, 1.5f);
}

TEST_F(KeyCtrl, PackedQuaternionsTruncateAndClamp) {
    // Components are scaled by 32768. 1.0 would become 32768, one more than an int16 holds, and is
    // clamped to 32767, while -1.0 just fits. -0.99999 becomes -32767.67 and is cut towards zero
    // to -32767; rounding would give -32768. Identity therefore unpacks to 32767 / 32768, a little
    // under 1.
    struct Case {
        float component;
        std::int16_t packed;
    } cases[] = {{1.0f, 32767},   {-1.0f, -32768}, {1.5f, 32767},
                 {-1.5f, -32768}, {0.5f, 16384},   {-0.99999f, -32767}};
    for (const Case& c : cases)
        EXPECT_EQ(ePackedQuat::packComponent(c.component), c.packed) << c.component;
    EXPECT_EQ(ePackedQuat::pack(eQuat::identity()), (ePackedQuat{0, 0, 0, 32767}));
    EXPECT_EQ(ePackedQuat::pack(eQuat::identity()).unpack().w, 0.999969482421875f);
}

TEST_F(KeyCtrl, EqualityHashAndDump) {
    eRef<eFloatLeafCtrl> a = rampCtrl(0, 1);
    eRef<eFloatLeafCtrl> b = rampCtrl(0, 1);
    eRef<eFloatLeafCtrl> otherMode = rampCtrl(0, 3);
    EXPECT_TRUE(a->equal(b));
    // The keys are the same in these ramps, so the out-of-range mode alone makes the controllers
    // differ.
    EXPECT_FALSE(a->equal(otherMode));
    EXPECT_FALSE(a->equal(nullptr));
    EXPECT_EQ(a->hash(), b->hash());
    eFloatLeafCtrl three;
    for (float t : {0.0f, 1.0f, 2.0f})
        three.addKey(eFloatKey{t, t, 0, 0});
    EXPECT_EQ(three.hash(), (3u * 65536u + 0x2f185bcu) | 0xa001u);
    eFloatLeafCtrl one(1.0f), nearlyOne(1.0005f);
    ePoint3LeafCtrl point;
    // Constants 0.0005 apart still count as equal, so the comparison has a tolerance. A controller
    // of another key type is unequal whatever it holds.
    EXPECT_TRUE(one.equal(&nearlyOne));
    EXPECT_FALSE(one.equal(&point));

    std::ostringstream keyed, constant;
    // The second argument indents the header line by two spaces, but the key lines below it start
    // at the margin.
    a->dump(keyed, 2);
    EXPECT_EQ(keyed.str(), "  [eLeafCtrl<eFloatKey>]2 items\n#0: 0 -- val: 0, inT: 0, outT: 0\n"
                           "#1: 10 -- val: 1, inT: 0, outT: 0\n");
    ePoint3LeafCtrl(ePoint3(1, 2, 3)).dump(constant, 0);
    EXPECT_EQ(constant.str(), "[eLeafCtrl<ePoint3Key>]const value: (1, 2, 3)\n");
}

TEST_F(KeyCtrl, CombineAssemblesTheSRPFromItsParts) {
    eSRPCombineCtrl empty;
    EXPECT_EQ(empty.evaluate(3.0f), eSRP::identity());
    EXPECT_FALSE(empty.isAnimated());
    EXPECT_EQ(empty.hash(), 0x9020u);

    // Position is the one keyed part, and that is enough to make the whole combination animated.
    // Its flat keys give z = 4 halfway, at frame 5.
    eRef<ePoint3LeafCtrl> position(new ePoint3LeafCtrl);
    position->addKey(ePoint3Key{0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    position->addKey(ePoint3Key{10.0f, {0, 0, 8}, {0, 0, 0}, {0, 0, 0}});
    eSRPCombineCtrl combine(new eFloatLeafCtrl(2.0f), new eRotationLeafCtrl(eQuat::identity()), position);
    EXPECT_TRUE(combine.isAnimated());
    eAnimate animation;
    animation.update(5.0f);
    eSRP srp = combine.evaluate(animation);
    EXPECT_EQ(srp.scale, 2.0f);
    EXPECT_EQ(srp.rotation, eQuat::identity());
    EXPECT_NEAR(srp.position.z, 4.0f, 1e-5f);
    EXPECT_EQ(combine.evaluate(10.0f).position, ePoint3(0, 0, 8));

    // Scale and rotation are new objects with the same values and the position is shared, so
    // equality and hash must go by content and not by address.
    eSRPCombineCtrl same(new eFloatLeafCtrl(2.0f), new eRotationLeafCtrl(eQuat::identity()), position);
    EXPECT_TRUE(combine.equal(&same));
    EXPECT_EQ(combine.hash(), same.hash());
    EXPECT_FALSE(combine.equal(&empty));
    std::ostringstream dump;
    empty.dump(dump, 0);
    // The dump names the parts as position, rotation, scale, the reverse of the constructor's
    // order.
    EXPECT_NE(dump.str().find("no pos ctrl\nno rot ctrl\nno scl ctrl\n"), std::string::npos);
}

TEST_F(KeyCtrl, ArchivesKeepKeysModesAndSharedChildren) {
    eRef<eRotationLeafCtrl> rotation(new eRotationLeafCtrl);
    rotation->addKey(rotationKey(0.0f, eQuat::identity()));
    rotation->addKey(rotationKey(30.0f, eQuat(0, 0.6f, 0, 0.8f)));
    rotation->setOutOfRange(1, 3);
    eRef<eFloatLeafCtrl> scale = rampCtrl(4, 5, 0.25f, 0.5f);
    eRef<eSRPCombineCtrl> combine(
        new eSRPCombineCtrl(scale, rotation, new ePoint3LeafCtrl(ePoint3(1, 2, 3))));

    eRef<eRefCounter> loaded = readArchive(archiveBytes(combine, 177), 0);
    // The assertion stops the test before the cast below, which does not check the type itself.
    ASSERT_TRUE(loaded && loaded->isKindOf(&eSRPCombineCtrl::typeInfo));
    auto* copy = static_cast<eSRPCombineCtrl*>(loaded.get());
    EXPECT_TRUE(copy->equal(combine));
    // The frames fall before both key ranges, on the first keys, past the scale's last key at 10
    // but inside the rotation's range, on the rotation's last key at 30, and beyond both. This way
    // the archived modes and end tangents show in the values as well.
    for (float frame : {-7.0f, 0.0f, 12.5f, 30.0f, 47.0f})
        EXPECT_EQ(copy->evaluate(frame), combine->evaluate(frame)) << frame;

    eRef<eCtrlBase> cloneOfScale(static_cast<eCtrlBase*>(eCloner().clone(scale)));
    EXPECT_TRUE(cloneOfScale->equal(scale));
}

// The head of a float key controller, inside an archive of version 177.
std::vector<std::uint8_t> floatCtrlArchive() {
    // Three header words, then the object's tag and class id, 20 bytes in all. The controller's
    // own fields must follow directly.
    std::vector<std::int32_t> words = {0x6B6C6576, 177, 16, 0,
                                       std::int32_t(eFloatLeafCtrl::typeInfo.classId())};
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Carries an integer's bits inside a float, so integers and floats can share one field list.
// Converting instead would turn 6 into the bits 0x40C00000, and the reader would not find mode 6.
float asFloat(std::int32_t word) {
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

TEST_F(KeyCtrl, DamagedKeyArchivesAreRefusedWithTheirFault) {
    // The fields are two modes, the key count, four floats for each key and one closing float. In
    // the second row the keys lie at times 5 and 4, so key 1 is the one refused. The third row
    // announces 1000 keys with four bytes left to read.
    struct Case {
        const char* what;
        std::vector<float> fields;
        const char* message;
    } cases[] = {
        {"mode 6", {asFloat(6), asFloat(0), asFloat(0), 1.0f}, "out-of-range mode 6"},
        {"times fall", {asFloat(0), asFloat(0), asFloat(2), 5, 0, 0, 0, 4, 1, 0, 0, 0}, "key 1 at time 4"},
        {"count past the end", {asFloat(0), asFloat(0), asFloat(1000), 5}, "bad element count"},
    };
    // A refused archive leaves what it read before the fault to its fate.
    [[maybe_unused]] LeaksIgnored leaks;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = floatCtrlArchive();
        for (float field : c.fields) {
            std::uint8_t word[4];
            std::memcpy(word, &field, 4);
            bytes.insert(bytes.end(), word, word + 4);
        }
        try {
            eRef<eRefCounter> read = readArchive(bytes, 0);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const eErrorfException& e) {
            // Searching for a part of the message leaves the wording around it free to change.
            EXPECT_NE(std::string(e.getMessage().c_str()).find(c.message), std::string::npos)
                << c.what << ": " << e.getMessage().c_str();
        }
    }
}

} // namespace
