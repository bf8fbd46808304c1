/*
 * Drives an eHeroNotificator by hand and checks which messages its enemy actor hears. The fixture
 * makes that enemy the owner of the hurt gadget and the group's hero the one who can turn
 * invisible. Each test then changes the fake services between calls to update() and looks at the
 * heard list. begin() has to come first, because it reads the values that later updates are
 * compared with.
 */
#include "gadgets/ai/hero_notificator.h"
#include "gadgets/ai/tests/ai_fixture.h"

namespace {

class NotificatorTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        me = new EnemyActor;
        scene->attachChild(me.get(), -1);
        killer = new eGroupInfo;
        services.killerOwner = me.get();
        services.killer = killer.get();
        services.invisibleHero = hero.get();
    }
    eRef<EnemyActor> me;
    eRef<Gadget> killer;
    eRef<eHeroNotificator> notificator{new eHeroNotificator};
};

TEST_F(NotificatorTest, EventsReportChangesAgainstTheValuesReadAtBegin) {
    services.steering = true;
    notificator->begin(me.get(), nullptr);
    notificator->update(nullptr);
    EXPECT_TRUE(me->heard.empty()) << "nothing changed since begin";
    services.steering = false;
    services.invisibility = 1;
    notificator->update(nullptr);
    // Nothing has changed since the previous update, so the exact list below also shows that a
    // change is announced once and not on each frame.
    notificator->update(nullptr);
    EXPECT_EQ(me->heard, (std::vector<std::string>{"steeringNowDisabled", "heroInvisibility"}));
    services.steering = true;
    services.invisibility = 0;
    notificator->update(nullptr);
    // The heard list still holds the two earlier messages, so the new ones are counted by name.
    EXPECT_EQ(me->count("steeringNowEnabled"), 1);
    EXPECT_EQ(me->count("endHeroInvisiblity"), 1);
}

TEST_F(NotificatorTest, AGoneHeroOrOneWithoutPowerUpsSendsNothing) {
    notificator->begin(me.get(), nullptr);
    services.invisibility = 1;
    link.hero = nullptr;
    notificator->update(nullptr);
    eRef<Actor> other = addPlain("other", ePoint3(0, 0, 0));
    link.hero = other.get(); // a hero without the multiplayer manager
    notificator->update(nullptr);
    EXPECT_TRUE(me->heard.empty());
    // The change made while the hero was gone is not lost: the value still differs from the one
    // read at begin, so the first update with the hero back reports it.
    link.hero = hero.get();
    notificator->update(nullptr);
    EXPECT_EQ(me->heard, (std::vector<std::string>{"heroInvisibility"}));

    // Without a hurt gadget steering starts, and stays, enabled.
    services.killer = nullptr;
    eRef<eHeroNotificator> plain(new eHeroNotificator);
    plain->begin(me.get(), nullptr);
    EXPECT_TRUE(plain->steering);
}

} // namespace
