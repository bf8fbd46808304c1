/*
 * Checks the bookkeeping of one shared group manager: semaphores kept per group, records of
 * registered enemies, the coins offered to them, and the groups that tie enemies to heroes. A
 * typical test places enemies with addEnemy, calls step() so that the manager hands out offers,
 * then acts on the manager directly or through an enemy's controller. Results are read back from
 * the record, the group, or the messages the enemy heard. Both routes change the same
 * theGroupManager, so the order of calls inside a test is part of what it checks. Group tests call
 * step() before updateMembership, which takes the enemy's mesh and answers the group index or -1.
 */
#include "engine/scene/nodes/navi_point.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/random.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

class SemaphoreTest : public GroupFixture {};

// The "atak" semaphore is a counter per group, where true adds one and false takes one away, while
// "door" below is used as a plain flag.
TEST_F(SemaphoreTest, TheAttackSemaphoreCountsAgainstTheGroupLimit) {
    eGroupManager& m = theGroupManager;
    const eString atak("atak");
    m.setSemaphore(atak, 0, true);
    EXPECT_EQ(m.attackCount(0), 0) << "the first set only creates";
    EXPECT_TRUE(m.getSemaphore(atak, 0)) << "and takes the value given";
    // The count is already 0 here and must stay there. If it fell to -1, the sequence below would
    // end at 1 instead of 2.
    m.setSemaphore(atak, 0, false);
    // From 0 this runs 1, 2, 3 and then back to 2.
    for (bool value : {true, true, true, false})
        m.setSemaphore(atak, 0, value);
    EXPECT_EQ(m.attackCount(0), 2);
    EXPECT_TRUE(m.getSemaphore(atak, 0));
    // Five releases against a count of 2 check the floor at 0 again; only then does the semaphore
    // read false.
    for (int i = 0; i < 5; ++i)
        m.setSemaphore(atak, 0, false);
    EXPECT_EQ(m.attackCount(0), 0);
    EXPECT_FALSE(m.getSemaphore(atak, 0));
    // Setting a semaphore for one group defines its name for the others too. Group 1 was never
    // set, yet it reads false and does not end in the fatal report for undefined names.
    EXPECT_FALSE(m.getSemaphore(atak, 1)) << "groups keep their own state";

    m.setSemaphore(eString("door"), 3, true);
    EXPECT_TRUE(m.getSemaphore(eString("door"), 3));
    EXPECT_FALSE(m.getSemaphore(eString("door"), 2));
}

TEST_F(SemaphoreTest, ReadingAnUndefinedSemaphoreIsFatalUnlessTheEnemyHasNoGroup) {
    // Index -1 stands for an enemy without a group and answers true even for a name nobody
    // defined. The same name with a real index, 4, is fatal.
    EXPECT_TRUE(theGroupManager.getSemaphore(eString("never"), -1));
    std::string message = fatalMessage([] { theGroupManager.getSemaphore(eString("never"), 4); });
    EXPECT_THAT(message,
                HasSubstr("Try to get semaphore never state, but semaphore is not defined! (idx=4)"));
}

TEST_F(SemaphoreTest, GroupIndexesOutsideTheArraysChangeNothing) {
    // The warning path leaves before the semaphore is created, so the list is still empty
    // afterwards.
    std::string out = stdoutOf([] { theGroupManager.setSemaphore(eString("atak"), -1, true); });
    EXPECT_THAT(out, HasSubstr("WARNING: no leader for setSemaphore( sn='atak', state=1 )"));
    EXPECT_TRUE(theGroupManager.semaphores().empty());
    // 8 is the first index past the eight groups, and -7 is a negative other than the -1 used for
    // "no group". Each call has to refuse the index before touching an array.
    for (int bad : {8, 9, 100, -7}) {
        theGroupManager.setSemaphore(eString("atak"), bad, true);
        theGroupManager.setMaxAttackers(bad, 3);
        theGroupManager.restoreMaxAttackers(bad);
        theGroupManager.refreshAttackSemaphore(bad);
        EXPECT_EQ(theGroupManager.leaveGroup(bad, nullptr), -1);
    }
    EXPECT_TRUE(theGroupManager.semaphores().empty());
}

TEST_F(SemaphoreTest, RestartRestoresTheFirstTwoLimitsAndClearsTheStates) {
    eGroupManager& m = theGroupManager;
    m.setMaxAttackers(0, 7);
    m.setMaxAttackers(1, -1);
    EXPECT_EQ(m.maxAttackers(1), 10) << "a negative limit means 10";
    // Group 5 is outside the two groups that restart resets, so its 4 has to survive. Groups 0 and
    // 1 go from 7 and 10 back to 2.
    m.setMaxAttackers(5, 4);
    m.setSemaphore(eString("door"), 5, true);
    m.restart();
    EXPECT_EQ(m.maxAttackers(0), 2);
    EXPECT_EQ(m.maxAttackers(1), 2);
    EXPECT_EQ(m.maxAttackers(5), 4);
    EXPECT_EQ(m.maxAttackers(2), 0);
    // The definition outlives the restart and only its state is cleared. Were the name dropped as
    // well, the read below would be fatal.
    ASSERT_EQ(m.semaphores().size(), 1u);
    EXPECT_FALSE(m.getSemaphore(eString("door"), 5));
}

class RegistrationTest : public GroupFixture {};

// The gadget indexes come from the first enemy; a later script with another order is still read
// by class.
TEST_F(RegistrationTest, GadgetsDeclaredInAnotherOrderAreFoundByClass) {
    EnemyActor* first = addEnemy(ePoint3(100, 0, 0));
    EXPECT_EQ(theGroupManager.groupInfoIndex(), 1);
    // Index 1, learned from the first enemy, holds the helper in this order. Using it unchecked
    // would treat a helper as group info, so the lookup must go by class.
    EnemyActor* other = addEnemy(ePoint3(120, 0, 0), {INFO, HELPER, CTRL}, 42.0f);
    ASSERT_NE(theGroupManager.record(other), nullptr);
    EXPECT_EQ(theGroupManager.record(other)->attackRng, 42.0f);
    EXPECT_EQ(theGroupManager.groupInfoOf(other), other->info());
    EXPECT_EQ(theGroupManager.groupInfoOf(first), first->info());
}

// Registration happens inside addEnemy and needs both companions. Each case leaves out one of them
// and expects the report to name it.
TEST_F(RegistrationTest, AnEnemyWithoutItsCompanionsIsFatal) {
    QuietFatalReports quiet;
    EXPECT_THAT(fatalMessage([&] {
                    addEnemy(ePoint3(100, 0, 0), {CTRL, INFO});
                }),
                HasSubstr("eNaviMeshHelper not found in enemy."));
    EXPECT_THAT(fatalMessage([&] {
                    addEnemy(ePoint3(100, 0, 0), {CTRL, HELPER});
                }),
                HasSubstr("eGroupInfo not found in enemy."));
}

// The record copies canAttack, canGoto and attackRng at registration, so later edits to the info
// gadget do not reach it. The coin tests use setCanAttack to change the recorded value.
TEST_F(RegistrationTest, RegistrationValuesAreKeptWhileTheOthersAreReadAtOnce) {
    EnemyActor* e = addEnemy(ePoint3(100, 0, 0));
    e->info()->canAttack = false;
    e->info()->canGoto = false;
    e->info()->attackRng = 1.0f;
    const eGroupManager::EnemyRecord* r = theGroupManager.record(e);
    EXPECT_TRUE(r->canAttack);
    EXPECT_TRUE(r->canGoto);
    EXPECT_EQ(r->attackRng, 5000.0f);
    addEnemy(ePoint3(100, 0, 0)); // registering twice is harmless
    EXPECT_EQ(theGroupManager.recordCount(), 2);
}

// Groups, offers, danger notices and history point at enemies: one that goes leaves them all.
TEST_F(RegistrationTest, AnEnemyThatEndsOrIsDestroyedLeavesEveryList) {
    EnemyActor* a = addEnemy(ePoint3(100, 0, 0));
    EnemyActor* b = addEnemy(ePoint3(150, 0, 0));
    step();
    a->ctrl()->updateMembership(navigation.a.get());
    b->ctrl()->updateMembership(navigation.a.get());
    ASSERT_EQ(theGroupManager.group(0).members.size(), 2u);
    // Puts a into the danger notices and the history on top of its group, so that its end has
    // something to remove from each list.
    theGroupManager.notifyDanger(a);
    theGroupManager.overtakeAttack(a);
    ASSERT_EQ(theGroupManager.active().size(), 2u);

    a->ctrl()->end(a, nullptr);
    EXPECT_EQ(theGroupManager.record(a), nullptr);
    EXPECT_EQ(theGroupManager.group(0).members.size(), 1u);
    EXPECT_EQ(theGroupManager.dangerNoticeCount(), 0);
    EXPECT_TRUE(theGroupManager.history().empty());
    EXPECT_EQ(theGroupManager.active().size(), 1u);

    // b leaves by the other route, with no end() call, only destruction. Detaching is not enough
    // to free it, because enemies still holds a reference.
    scene->detachChild(b);
    enemies.clear(); // the last reference: b and its gadgets are freed
    EXPECT_EQ(theGroupManager.recordCount(), 0);
    EXPECT_TRUE(theGroupManager.group(0).members.empty());
    // One more step after the enemies are freed would trip over a pointer left behind in some
    // list.
    step();
}

class CoinTest : public GroupFixture {};

TEST_F(CoinTest, TwoRequestsAfterAThrownCoinAreBothSentToIt) {
    EnemyActor* a = addEnemy(ePoint3(100, 0, 0));
    EnemyActor* b = addEnemy(ePoint3(140, 0, 0));
    step();
    // Clears what the first step produced, so the counts below cover only the thrown coin.
    clearHeard();
    chooserOptions.clear();
    theGroupManager.addThrownCoin(ePoint3(300, 20, 0));
    EXPECT_EQ(a->count("coinThrown"), 1);
    // The first request does not use the coin up: both enemies end with an offer whose target is
    // the coin's position.
    for (EnemyActor* e : {a, b}) {
        EXPECT_TRUE(e->ctrl()->status(eString("requestNewPos"), nullptr));
        EXPECT_EQ(e->count("hasGotoThrownCoin"), 1);
        const eGroupManager::EnemyRecord* r = theGroupManager.record(e);
        EXPECT_EQ(r->state, eGroupManager::OFFERED);
        EXPECT_FLOAT_EQ(r->target.x, 300.0f);
    }
    EXPECT_TRUE(chooserOptions.empty()) << "the chooser was not asked";
    EXPECT_FLOAT_EQ(theGroupManager.getLastCoinPos().x, 300.0f);
}

TEST_F(CoinTest, QueriesWithoutARecordOrCoinAnswerPlainPositions) {
    // This actor was never registered, so the manager has no allocated place for it and answers
    // with the actor's own position.
    eRef<Actor> stranger = addPlain("stranger", ePoint3(7, 8, 9));
    ePoint3 at = theGroupManager.getAllocatedPos(stranger.get());
    EXPECT_EQ(at.x, 7.0f);
    EXPECT_EQ(at.z, 9.0f);
    ePoint3 coin = theGroupManager.getLastCoinPos();
    EXPECT_EQ(coin.x, 0.0f);
    EXPECT_EQ(coin.y, 0.0f);
}

// Three points on the enemy's mesh: one beside it, one another enemy is heading for, one free.
TEST_F(CoinTest, ANaviPointIsHandedOnlyWhenFreeAndNotBesideTheEnemy) {
    EnemyActor* e = addEnemy(ePoint3(0, 0, 0));
    EnemyActor* other = addEnemy(ePoint3(500, 500, 0));
    std::vector<eRef<eNaviPoint>> points;
    // With the enemy at the origin the first point is 50 away (30, 40, 50) and counts as beside
    // it. The second is made taken below, and the third stays free.
    for (const ePoint3& at : {ePoint3(30, 40, 0), ePoint3(300, 0, 0), ePoint3(0, 300, 0)}) {
        points.emplace_back(new eNaviPoint());
        points.back()->setSRP(eSRP(1.0f, eQuat::identity(), at));
        points.back()->updateWorldSRP();
        navigation.a->naviPoints().push_back(points.back().get());
    }
    other->helper()->naviPoint = points[1].get();

    // Only the free point draws: with it gone too, nothing draws and nothing is handed.
    navigation.a->naviPoints().pop_back();
    // The seed moves with each random draw, so an unchanged seed proves that both points were
    // rejected before any draw.
    const std::uint32_t seed = randomSeed;
    EXPECT_FALSE(theGroupManager.sendToNaviPoint(e));
    EXPECT_EQ(randomSeed, seed) << "skipped points draw nothing";
    navigation.a->naviPoints().push_back(points[2].get());

    // A free point is handed over only if its draw succeeds, so a single try may fail; 64 tries
    // make a miss in all of them very unlikely.
    bool handed = false;
    for (int tries = 0; tries < 64 && !handed; ++tries)
        handed = theGroupManager.sendToNaviPoint(e);
    ASSERT_TRUE(handed);
    EXPECT_EQ(e->helper()->naviPoint, points[2].get());
    EXPECT_EQ(e->count("gotoNaviPtFromNmh"), 1);

    e->helper()->locator.mesh = nullptr;
    EXPECT_FALSE(theGroupManager.sendToNaviPoint(e)) << "no mesh, no point";
    // The references in points go out of scope before the fixture is torn down, so the mesh must
    // not keep these entries.
    navigation.a->naviPoints().clear();
}

TEST_F(CoinTest, ADistributedGotoCoinIsSilentUntilItsDeadlineThenRemindedOnce) {
    EnemyActor* e = addEnemy(ePoint3(200, 0, 0));
    // Both settings are needed for a goto coin. A limit of 0 alone still lets one attack start
    // when nobody attacks, and barring the enemy from attacking closes that way.
    e->info()->maxToAttack = 0;
    theGroupManager.setCanAttack(e, false);
    step();
    const eGroupManager::EnemyRecord* r = theGroupManager.record(e);
    ASSERT_EQ(r->state, eGroupManager::OFFERED);
    ASSERT_EQ(r->kind, eGroupManager::GOTO);
    // Counting the step above as the first, steps 2 to 6 are silent, step 7 brings the reminder,
    // and step 8 lapses the offer and makes a new one with a fresh deadline.
    for (int frame = 0; frame < 5; ++frame)
        step();
    EXPECT_EQ(e->count("hasGotoCoin"), 0) << "silent while the deadline lasts";
    step();
    EXPECT_EQ(e->count("hasGotoCoin"), 1);
    // Not taken in its handler: the offer lapses at the next distribution and may be given again.
    step();
    EXPECT_EQ(e->count("hasGotoCoin"), 1);
    EXPECT_EQ(r->state, eGroupManager::OFFERED);
    EXPECT_EQ(r->deadline, scene->time + 5.0f);
}

TEST_F(CoinTest, AnEnemyTakingItsCoinInTheHandlerKeepsIt) {
    EnemyActor* e = addEnemy(ePoint3(200, 0, 0));
    theGroupManager.setCanAttack(e, false);
    // Takes the coin from inside the reminder itself, before the next distribution could lapse the
    // offer.
    e->answers["hasGotoCoin"] = [](EnemyActor& self) {
        self.ctrl()->status(eString("overtakeCoin"), nullptr);
    };
    // Seven steps reach exactly the reminder: one for the offer, five silent, one for the message.
    for (int frame = 0; frame < 7; ++frame)
        step();
    const eGroupManager::EnemyRecord* r = theGroupManager.record(e);
    EXPECT_EQ(r->state, eGroupManager::TAKEN);
    EXPECT_NEAR(r->approachDir.x, 1.0f, 1e-6f);
    ASSERT_EQ(theGroupManager.history().size(), 1u);
}

// Even a limit of 0 lets one attack start when nobody attacks at all.
TEST_F(CoinTest, WithNoAttackerOneGotoCoinBecomesAnAttackCoin) {
    EnemyActor* a = addEnemy(ePoint3(200, 0, 0));
    EnemyActor* b = addEnemy(ePoint3(220, 0, 0));
    a->info()->maxToAttack = 0;
    step();
    int attacks = 0;
    for (EnemyActor* e : {a, b})
        attacks += theGroupManager.record(e)->kind == eGroupManager::ATTACK;
    EXPECT_EQ(attacks, 1);
    EXPECT_TRUE(chooserOptions.empty()) << "the only goto coin was turned";
    EXPECT_EQ(theGroupManager.nowAttackingTotal(), 1);
}

TEST_F(CoinTest, DangerLapsesOffersAndGivesExactlyOneOtherEnemyTheCounterAttack) {
    std::vector<EnemyActor*> group;
    for (float x : {150.0f, 300.0f, 420.0f, 500.0f})
        group.push_back(addEnemy(ePoint3(x, 0, 0)));
    placeFound = false;
    step();
    for (EnemyActor* e : group)
        e->ctrl()->updateMembership(navigation.a.get());
    ASSERT_GE(theGroupManager.group(0).members.size(), 2u);
    // Drops coins left from the first step, so a counter-attack found later comes from the danger
    // notice.
    for (EnemyActor* e : group)
        theGroupManager.relieveCoin(e);
    EnemyActor* notifier = group[2];
    EXPECT_TRUE(notifier->ctrl()->status(eString("notifyDanger"), nullptr));
    step();
    int counter = 0;
    for (EnemyActor* e : group)
        counter += theGroupManager.record(e)->kind == eGroupManager::COUNTER_ATTACK;
    EXPECT_EQ(counter, 1);
    EXPECT_NE(theGroupManager.record(notifier)->kind, eGroupManager::COUNTER_ATTACK);
    // The notifier stands at 420. The enemy at 500 is 80 off, the one at 300 is 120 off and the
    // one at 150 is 270 off, so the last one is chosen.
    EXPECT_EQ(theGroupManager.record(group[3])->kind, eGroupManager::COUNTER_ATTACK)
        << "the one nearest 420 from the hero, the notifier set aside";
    EXPECT_EQ(theGroupManager.dangerNoticeCount(), 0);
}

TEST_F(CoinTest, AttackCountsLookAtTheEnabledFlagOnlyWhereTheyShould) {
    EnemyActor* a = addEnemy(ePoint3(100, 0, 0));
    EnemyActor* b = addEnemy(ePoint3(120, 0, 0));
    placeFound = false;
    step();
    theGroupManager.overtakeAttack(a);
    EXPECT_TRUE(b->ctrl()->status(eString("nowAttackingGT"), nullptr)) << "0 < 1";
    EXPECT_EQ(theGroupManager.nowAttackingCount(), 1);
    // A disabled attacker leaves nowAttackingCount, which falls from 1 to 0, but
    // isHeroAttackedByOther still sees it. b therefore gets true, while a gets false because its
    // own attack does not count.
    a->setEnabled(false);
    EXPECT_EQ(theGroupManager.nowAttackingCount(), 0);
    EXPECT_TRUE(theGroupManager.isHeroAttackedByOther(b));
    EXPECT_FALSE(theGroupManager.isHeroAttackedByOther(a));
}

TEST_F(CoinTest, CombatIsBroadcastWhenTheFirstAttackStartsAndTheLastEnds) {
    EnemyActor* a = addEnemy(ePoint3(100, 0, 0));
    placeFound = false;
    step();
    a->heard.clear();
    theGroupManager.overtakeAttack(a);
    step();
    EXPECT_EQ(a->count("combatStarted"), 1);
    EXPECT_TRUE(theGroupManager.inCombat());
    theGroupManager.relieveCoin(a);
    // Without this the next step could hand the lone enemy another attack coin, since one attack
    // may start when nobody attacks, and combat would not finish.
    theGroupManager.setCanAttack(a, false);
    step();
    EXPECT_EQ(a->count("combatFinished"), 1);
    EXPECT_FALSE(theGroupManager.inCombat());
}

class GroupTest : public GroupFixture {};

TEST_F(GroupTest, ADeadEnemyStaysWithoutGroupUntilReborn) {
    EnemyActor* e = addEnemy(ePoint3(100, 0, 0));
    step();
    eGroupCtrl* c = e->ctrl();
    EXPECT_EQ(c->updateMembership(navigation.a.get()), 0);
    // Dying removes the enemy from its group and also blocks updateMembership, which answers -1
    // until reborn() is called.
    c->die();
    EXPECT_TRUE(theGroupManager.group(0).members.empty());
    EXPECT_EQ(c->updateMembership(navigation.a.get()), -1);
    EXPECT_EQ(c->group, -1);
    eRef<eString2> undefined(new eString2(eString("undefined")));
    EXPECT_TRUE(c->status(eString("checkSemaphore"), undefined.get()))
        << "without group every semaphore reads true";
    c->reborn();
    EXPECT_EQ(c->updateMembership(navigation.a.get()), 0);
}

TEST_F(GroupTest, DefiningTheAttackSemaphoreLowersGroupZerosCount) {
    EnemyActor* e = addEnemy(ePoint3(100, 0, 0));
    step();
    e->ctrl()->updateMembership(navigation.a.get());
    eRef<eRefMsg> define(new eRefMsg(eString("defineSemaphore"), new eString2(eString("atak"))));
    eRef<eRefMsg> setTrue(new eRefMsg(eString("setSemaphoreT"), new eString2(eString("atak"))));
    EXPECT_EQ(eGroupCtrl::meta(e->ctrl(), define.get()), 1);
    EXPECT_EQ(eGroupCtrl::meta(e->ctrl(), setTrue.get()), 1);
    EXPECT_EQ(eGroupCtrl::meta(e->ctrl(), setTrue.get()), 1);
    EXPECT_EQ(theGroupManager.attackCount(0), 2);
    // On a name that already exists, defining works like setting false for group 0. The first
    // define only created the counter at 0, two sets raised it to 2, and this one lowers it to 1.
    EXPECT_EQ(eGroupCtrl::meta(e->ctrl(), define.get()), 1);
    EXPECT_EQ(theGroupManager.attackCount(0), 1);
    eRef<eMsg> bare(new eMsg("setSemaphoreT"));
    EXPECT_EQ(eGroupCtrl::meta(e->ctrl(), bare.get()), -1) << "without its text the message is not taken";
}

TEST_F(GroupTest, AHeroChangingMeshEmptiesItsGroup) {
    EnemyActor* e = addEnemy(ePoint3(100, 0, 0));
    step();
    e->ctrl()->updateMembership(navigation.a.get());
    ASSERT_EQ(theGroupManager.group(0).members.size(), 1u);
    // Moves the mesh border to x = 50, so the hero placed at 60 stands on mesh b while the enemy's
    // group was formed on mesh a.
    navigation.split = 50.0f;
    place(hero.get(), ePoint3(60, 0, 0));
    step();
    EXPECT_TRUE(theGroupManager.group(0).members.empty());
    EXPECT_EQ(theGroupManager.group(0).heroMesh, navigation.b.get());
    e->heard.clear();
    // No hero is on mesh a any more, so the enemy finds no group and is told to give up its attack
    // semaphore.
    EXPECT_EQ(e->ctrl()->updateMembership(navigation.a.get()), -1);
    EXPECT_EQ(e->count("setAttackSemaphoreF"), 1);
}

TEST_F(GroupTest, ATableLongerThanEightCountsItsFirstEight) {
    std::vector<eRef<Actor>> players;
    services.heroes.clear();
    // Twelve heroes against eight groups: the last four must be ignored, not written past the
    // group array.
    for (int i = 0; i < 12; ++i) {
        players.push_back(addPlain("player", ePoint3(float(i), 0, 0)));
        services.heroes.push_back(players.back().get());
    }
    theGroupManager.updateGroups();
    for (int g = 0; g < eGroupManager::MAX_GROUPS; ++g)
        EXPECT_EQ(theGroupManager.group(g).heroMesh, navigation.a.get());
}

// Two heroes on one mesh: the fuller group hands one member per step to the other.
TEST_F(GroupTest, BalancingMovesAtMostOneMemberPerStep) {
    std::vector<EnemyActor*> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(addEnemy(ePoint3(50.0f + float(i), 0, 0)));
    step();
    for (EnemyActor* e : all)
        ASSERT_EQ(e->ctrl()->updateMembership(navigation.a.get()), 0);
    eRef<Actor> second = addPlain("second", ePoint3(300, 0, 0));
    services.heroes = {hero.get(), second.get()};
    // The member at x = 53 is nearest to the second hero at 300. Marking it as attacking rules it
    // out, so the one at 52 moves instead.
    all[3]->ctrl()->setIsAttacking(true);
    // Sizes go from 4 and 0 to 3 and 1. A full balance would be 2 and 2, so this shows that one
    // call moves a single member.
    theGroupManager.updateGroups();
    EXPECT_EQ(theGroupManager.group(0).members.size(), 3u);
    ASSERT_EQ(theGroupManager.group(1).members.size(), 1u);
    EXPECT_EQ(theGroupManager.group(1).members[0], all[2]->ctrl())
        << "the nearest to the second hero not attacking";
    EXPECT_EQ(all[2]->ctrl()->group, 1);
    // A new joiner goes where its owner has fewest members.
    EnemyActor* late = addEnemy(ePoint3(60, 0, 0));
    // Both groups share the mesh; group 0 has three members and group 1 has one, so the newcomer
    // gets index 1.
    EXPECT_EQ(late->ctrl()->updateMembership(navigation.a.get()), 1);
}

TEST_F(GroupTest, RankAndSideCountTheOtherMembers) {
    std::vector<EnemyActor*> all;
    for (ePoint3 at : {ePoint3(100, 50, 0), ePoint3(200, 60, 0), ePoint3(200, -60, 0), ePoint3(300, 10, 0)})
        all.push_back(addEnemy(at));
    step();
    for (EnemyActor* e : all)
        e->ctrl()->updateMembership(navigation.a.get());
    EXPECT_EQ(theGroupManager.rankInGroup(all[0]->ctrl(), 0), 1);
    // Rank counts the members that are no farther from the hero, the enemy itself included. The
    // two at x = 200 tie, so with the nearer one each of them has rank 3.
    EXPECT_EQ(theGroupManager.rankInGroup(all[1]->ctrl(), 0), 3) << "equal distances count";
    EXPECT_TRUE(theGroupManager.isWithinAttackRank(all[0]->ctrl(), 0));
    EXPECT_FALSE(theGroupManager.isWithinAttackRank(all[3]->ctrl(), 0));
    all[3]->heard.clear();
    all[3]->ctrl()->checkAttackRank();
    EXPECT_EQ(all[3]->count("setAttackSemaphoreF"), 1);
    // View along +x: y > 0 is the first side.
    EXPECT_EQ(all[2]->ctrl()->sideBalance(), 1);
    all[1]->ctrl()->setIsAttacking(true);
    EXPECT_EQ(all[2]->ctrl()->sideBalance(), 1);
    // With the attacker at y = 60 left out, one member remains on each side and the balance is 0.
    EXPECT_EQ(all[0]->ctrl()->sideBalance(), 0) << "y 10 against -60, the attacker left out";
    EXPECT_EQ(all[0]->ctrl()->calcFuzzyDelay(), 0);
}

} // namespace
