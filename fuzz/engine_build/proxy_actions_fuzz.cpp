// Arbitrary bytes as the two action files ("misc\ps2Actions.txt", then after a line "#file"
// "misc\lowActions.txt"), read as a "-ps2 -low" level load reads them and applied to a fixed tree
// of proxies, once as the PC and once as the Wii. A bad line must end in the reader's fatal report
// naming the file; no crash, no hang (patterns full of stars included).
#include "engine/build/proxy_conversion.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/proxy.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

eRef<eGroup> proxyTree() {
    eRef<eGroup> root(new eGroup(eString("global_env")));
    eGroup* plus = new eGroup(eString("+wii_only"), root);
    eGroup* inner = new eGroup(eString("inner"), root);
    const struct {
        eGroup* parent;
        const char* target;
    } proxies[] = {
        {root, "objects\\trees\\oak.ar"},
        {root, "Objects\\Trees\\OAK.ar"},
        {root, "objects//rocks\\..\\rocks\\big.ar"},
        {plus, "objects\\fence.ar"},
        {inner, "levels\\vis01\\room_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.ar"},
        {inner, ""},
    };
    for (const auto& entry : proxies) {
        eProxy* proxy = new eProxy();
        proxy->setTarget(eString(entry.target));
        entry.parent->attachChild(proxy);
    }
    return root;
}

bool readAll(std::vector<eProxyAction>& actions) {
    try {
        readProxyActions(actions, "misc\\ps2Actions.txt");
        readProxyActions(actions, "misc\\lowActions.txt");
    } catch (const eException&) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> files = splitFuzzInput(data, size);
    fuzzFolder().put("misc/ps2Actions.txt", files[0]);
    fuzzFolder().put("misc/lowActions.txt", files.size() > 1 ? files[1] : std::string());
    std::vector<eProxyAction> actions;
    bool read = false;
    {
        // A fatal report leaves what the reader held to the process's end.
        [[maybe_unused]] LeaksIgnored leaks;
        read = readAll(actions);
    }
    if (!read)
        return 0;
    for (bool wii : {false, true}) {
        eRef<eGroup> root = proxyTree();
        eConvertProxiesToSpecificPlatform action(actions, wii);
        root->traverse(action);
        if (action.killed() > 6 || action.allProxies().size() > 6)
            __builtin_trap();
    }
    return 0;
}
