#include "data/global_settings.h"

#include "engine/build/proxy_conversion.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/proxy.h"
#include "io/file_not_found_exception.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ProxyConversionTest : public MediaFolderTest {
protected:
    ProxyConversionTest()
        : _ps2(theGlobalSettings.ps2), _low(theGlobalSettings.low), _wii(theGlobalSettings.wii) {
        root = new eGroup(eString("root"));
    }
    ~ProxyConversionTest() override {
        theGlobalSettings.ps2 = _ps2;
        theGlobalSettings.low = _low;
        theGlobalSettings.wii = _wii;
    }

    eProxy* proxy(const char* name, const char* target, eGroup* parent = nullptr) {
        eProxy* node = new eProxy();
        node->setName(eString(name));
        node->setTarget(eString(target));
        (parent ? parent : root.get())->attachChild(node);
        return node;
    }

    std::vector<eProxyAction> actionsOf(const std::string& text) {
        put("actions.txt", text);
        std::vector<eProxyAction> list;
        readProxyActions(list, "actions.txt");
        return list;
    }

    // Converts the tree; the printed report.
    std::string convert(const std::vector<eProxyAction>& actions, bool wii = false,
                        std::vector<eString>* listed = nullptr) {
        return stdoutOf([&] {
            eConvertProxiesToSpecificPlatform action(actions, wii);
            root->traverse(action);
            if (listed)
                *listed = action.allProxies();
        });
    }

    std::vector<std::string> childNames(eGroup* group) const {
        std::vector<std::string> names;
        for (int i = 0; i < group->childCount(); ++i)
            names.push_back(group->child(i)->getName().c_str());
        return names;
    }

    eRef<eGroup> root;

private:
    bool _ps2;
    bool _low;
    bool _wii;
};

TEST_F(ProxyConversionTest, ReadsRecordsWithKeywordsInAnyCaseAndTrimmedPatterns) {
    std::vector<eProxyAction> list = actionsOf("kill trees\\*\n"
                                               "  LOW   Rocks\\Big?.ebx  ; comment\n"
                                               "Skip *\\Keep*\n"
                                               "\n"
                                               "// only a comment\n"
                                               "kIlL a b\n");
    struct Expected {
        std::int32_t kind;
        const char* pattern;
    };
    const Expected expected[] = {{eProxyAction::KILL, "trees\\*"},
                                 {eProxyAction::LOW, "Rocks\\Big?.ebx"},
                                 {eProxyAction::SKIP, "*\\Keep*"},
                                 {eProxyAction::KILL, "a b"}};
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].kind, expected[i].kind) << i;
        EXPECT_STREQ(list[i].pattern.c_str(), expected[i].pattern) << i;
    }
}

TEST_F(ProxyConversionTest, UnknownCommandsAndOverlongLinesAreFatalNamingFileAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"kill a\nkill\n",
         "actions.txt(2): Unrecognized command 'kill'.\nExpected one of: kill, skip, low\n"},
        {"lowx a\n", "actions.txt(1): Unrecognized command 'lowx a'.\nExpected one of: kill, skip, low\n"},
        {"skip\ta\n", "actions.txt(1): Unrecognized command 'skip\ta'."},
        {"kill " + std::string(1100, 'x') + "\n", "actions.txt(1): buffer overflow"},
    };
    for (const Case& c : cases) {
        std::string message = fatalMessage([&] { actionsOf(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(ProxyConversionTest, PatternsMatchTheWholeNameCaseSensitively) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"trees\\oak.ebx", "trees\\*", true},
        {"trees\\", "trees\\*", true},
        {"Trees\\oak.ebx", "trees\\*", false},
        {"a", "*a*", true},
        {"", "*", true},
        {"", "?", false},
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"abcbd", "a*b?", true},
        {"abcbd", "a*bc", false},
        {"xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchProxyPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST_F(ProxyConversionTest, TheFirstApplyingRecordDecidesEachProxy) {
    proxy("oak", "trees\\oak.ebx");
    proxy("pine", "trees\\pine.ebx");
    eProxy* rock = proxy("rock", "rocks\\big.ebx");
    eProxy* rockAgain = proxy("rockAgain", "Rocks\\Big.ebx");
    eProxy* odd = proxy("odd", "misc//x\\..\\odd.ebx");
    std::vector<eProxyAction> list = actionsOf("skip trees\\pine.ebx\n"
                                               "kill trees\\*\n"
                                               "low rocks\\*\n"
                                               "kill rocks\\*\n"
                                               "low misc\\odd.ebx\n");
    std::vector<eString> listed;
    std::string report = convert(list, false, &listed);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"pine", "rock", "rockAgain", "odd"}));
    EXPECT_STREQ(rock->getTarget().c_str(), "rocks\\big.ebx.low");
    EXPECT_STREQ(rockAgain->getTarget().c_str(), "Rocks\\Big.ebx");
    // The stored name gets the suffix, not the canonical one.
    EXPECT_STREQ(odd->getTarget().c_str(), "misc//x\\..\\odd.ebx.low");
    // Sorted by bytes, each target once whatever its case, as first met and before the change.
    EXPECT_EQ(report, "removeProxiesFromList: 1 killed\n"
                      "list of all proxies: \n"
                      "           - misc\\odd.ebx\n"
                      "           - rocks\\big.ebx\n"
                      "           - trees\\oak.ebx\n"
                      "           - trees\\pine.ebx\n");
    EXPECT_EQ(listed.size(), 4u);
}

TEST_F(ProxyConversionTest, LoadedProxiesAndWiiPlusSubtreesAreLeftAlone) {
    eProxy* loaded = proxy("loaded", "a\\loaded.ebx");
    loaded->setFlags(eProxy::PROXY_LOADED, true);
    proxy("content", "a\\inner.ebx", loaded);
    eProxy* flagOnly = proxy("flagOnly", "a\\flag.ebx");
    flagOnly->setFlags(eProxy::PROXY_LOADED, true);
    eGroup* plus = new eGroup(eString("+console"), root);
    proxy("hidden", "a\\hidden.ebx", plus);
    std::vector<eProxyAction> kill = actionsOf("kill a\\*\n");

    std::string wiiReport = convert(kill, true);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"loaded", "+console"}));
    EXPECT_EQ(childNames(plus), (std::vector<std::string>{"hidden"}));
    // The content below a loaded proxy is a proxy of its own and goes.
    EXPECT_TRUE(childNames(loaded).empty());
    EXPECT_EQ(wiiReport, "removeProxiesFromList: 2 killed\n"
                         "list of all proxies: \n"
                         "           - a\\flag.ebx\n"
                         "           - a\\inner.ebx\n");

    convert(kill, false);
    EXPECT_TRUE(childNames(plus).empty());
}

TEST_F(ProxyConversionTest, TheSettingsChooseTheFilesWithThePS2RecordsFirst) {
    put("misc/ps2Actions.txt", "skip a\\keep.ebx\nlow a\\twice.ebx\n");
    put("misc/lowActions.txt", "kill a\\*\n");
    eProxy* keep = proxy("keep", "a\\keep.ebx");
    proxy("gone", "a\\gone.ebx");
    eProxy* twice = proxy("twice", "a\\twice.ebx");

    theGlobalSettings.ps2 = false;
    theGlobalSettings.low = false;
    EXPECT_EQ(stdoutOf([&] { convertProxiesToSpecificPlatform(root); }), "");
    EXPECT_EQ(root->childCount(), 3);

    theGlobalSettings.ps2 = true;
    theGlobalSettings.low = true;
    std::string report = stdoutOf([&] { convertProxiesToSpecificPlatform(root); });
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"keep", "twice"}));
    EXPECT_STREQ(keep->getTarget().c_str(), "a\\keep.ebx");
    EXPECT_STREQ(twice->getTarget().c_str(), "a\\twice.ebx.low");
    EXPECT_NE(report.find("removeProxiesFromList: 1 killed\n"), std::string::npos) << report;
}

TEST_F(ProxyConversionTest, AMissingActionFileIsTheFileLayersError) {
    theGlobalSettings.low = true;
    EXPECT_THROW(convertProxiesToSpecificPlatform(root), eFileNotFoundException);
}

} // namespace
