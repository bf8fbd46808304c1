/*
 * Checks how a static pool gives its nodes their script types when the compiler is the script
 * provider. The fixture installs the provider after the base set-up and removes it before the base
 * tear-down, so the pool's requests reach the test's sources only while those exist. Each test
 * fills a local pool, calls loadExtTypes and reads the types from the node entries.
 */
#include "lang/exception.h"
#include "script/compiler/script_provider_link.h"
#include "script/compiler/script_type.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/script_provider_link.h"
#include "script/runtime/actor/static_pool.h"

#include <gtest/gtest.h>

namespace {

class StaticPoolTypes : public CompilerTest {
public:
    void SetUp() override {
        CompilerTest::SetUp();
        installCompilerScriptProvider();
    }
    void TearDown() override {
        setScriptProviderLink(nullptr);
        CompilerTest::TearDown();
    }
};

Actor* menu = nullptr;
Actor* popup = nullptr;
eGroup* stage = nullptr;

TEST_F(StaticPoolTypes, ActorNodesCompileAsOneBatchAndEveryNodeIsTyped) {
    source.files["scripts/t/Menu.def"] = "actor Menu {\n    void open() { println(\"menu\") }\n}\n";
    source.files["scripts/t/Popup.def"] = "actor Popup extends Menu { }\n";
    StaticPool pool;
    // The path is given with backslashes and without an extension, yet it must find the source
    // stored as "scripts/t/Menu.def".
    pool.addNode("a_menu", &Actor::typeInfo, "scripts\\t\\Menu", &menu);
    pool.addNode("a_popup", &Actor::typeInfo, "scripts/t/Popup", &popup);
    pool.addNode("a_stage", &eGroup::typeInfo, nullptr, &stage);
    pool.loadExtTypes();

    const ScriptType* menuType = pool.nodeEntry(0).type;
    const ScriptType* popupType = pool.nodeEntry(1).type;
    const ScriptType* stageType = pool.nodeEntry(2).type;
    ASSERT_TRUE(menuType && popupType && stageType);
    // Actor nodes take the type of their compiled script, named by its forward-slash path.
    EXPECT_EQ(menuType->name, "scripts/t/Menu");
    EXPECT_EQ(popupType->name, "scripts/t/Popup");
    ASSERT_TRUE(menuType->script && popupType->script);
    // Popup's base must be the very Script object the menu node got, not a second compilation of
    // the same file.
    EXPECT_EQ(popupType->script->baseScript(), menuType->script);
    EXPECT_TRUE(menuType->isResolved());
    // Other nodes take the type of their class.
    EXPECT_EQ(stageType->name, "eGroup");
    EXPECT_EQ(stageType->typeInfo, &eGroup::typeInfo);

    pool.forgetTypes();
    for (int i = 0; i < pool.nodeCount(); ++i)
        EXPECT_EQ(pool.nodeEntry(i).type, nullptr);
}

TEST_F(StaticPoolTypes, AnUnknownScriptIsTheCompilersError) {
    StaticPool pool;
    pool.addNode("a_menu", &Actor::typeInfo, "scripts/t/Missing", &menu);
    EXPECT_THROW(pool.loadExtTypes(), eErrorfException);
    // The exception must leave the entry without a type, so nothing half loaded remains in the
    // pool.
    EXPECT_EQ(pool.nodeEntry(0).type, nullptr);
}

} // namespace
