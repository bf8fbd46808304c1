#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/app/net_link.h"
#include "engine/app/render_link.h"
#include "engine/scene/node.h"
#include "engine/window/window.h"
#include "engine/world/trash.h"
#include "io/raw_file.h"
#include "lang/msg.h"
#include "lang/ref.h"
#include "platform/fatal_error.h"
#include "platform/memory.h"
#include "platform/memory_tracker.h"
#include "platform/unattended.h"
#include "script/runtime/dump_switches.h"
#include "script/vocabulary/boxes.h"
#include "sound/sound_device.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* SOURCE = "Application";

// Offers the switch to every registered class in registration order; true when one took it.
bool offerToClasses(eApplication* application, const eString& text) {
    if (!typeInfoRegistry)
        return false;
    eRef<eRefMsg> message = new eRefMsg("parseOption", new eString2(text));
    message->setSender(application);
    bool taken = false;
    for (int i = 0; i < typeInfoRegistry->count(); ++i) {
        eClassMessageHandler handler = (*typeInfoRegistry)[i]->handler();
        if (!handler)
            continue;
        int answer = handler(nullptr, message);
        if (answer == -1)
            continue;
        taken = true;
        if (answer == 0)
            break;
    }
    return taken;
}

} // namespace

void eApplication::parseOptions(int argc, char** argv) {
    bool keepTracker = false;
    for (int i = 1; i < argc; ++i) {
        eString text(argv[i]);
        if (!text.startsWith("-k"))
            text.toLower();
        if (text == "-memorytracker")
            keepTracker = true;
        if (text == "-memorytrackerwii")
            continue;
        if (parseOption(text))
            continue;
        if (!offerToClasses(this, text)) {
            std::printf("WARNING: option \"%s\" not recognized by any class.\n", text.c_str());
            std::fflush(stdout);
        }
    }
    if (!keepTracker)
        eMemoryTracker::disable();
}

bool eApplication::parseOption(eString text) {
    const char* s = text.c_str();
    if (text == "-f") {
        _fontArchive = true;
        return true;
    }
    if (text == "-noproxy") {
        _noProxy = true;
        return true;
    }
    if (text == "-ml")
        return true;
    if (text.startsWith("-k") && text.length() == 3) {
        setDebugKeyCount(static_cast<unsigned char>(s[2]), 1);
        return true;
    }
    if (text.startsWith("-k") && text.length() >= 5 && s[3] == '=') {
        char key = 0;
        int count = 0;
        if (std::sscanf(s, "-k%c=%i", &key, &count) != 2)
            eErrorfAt(SOURCE, 1847, "-k option format must be -kx or -kx=n");
        setDebugKeyCount(static_cast<unsigned char>(key), count);
        return true;
    }
    if (text.startsWith("-p")) {
        int count = 0;
        if (std::sscanf(s, "-p%i", &count) != 1)
            return false;
        setDebugKeyCount('\\', count);
        _statsMode = STATS_GRAPH_X4;
        return true;
    }
    if (text.startsWith("-glevm=")) {
        int unused = 0;
        if (std::sscanf(s, "-glevm=%i", &unused) != 1)
            eErrorfAt(SOURCE, 1863, "-glevm option format must be -glevm=n");
        return true;
    }
    if (text.startsWith("-ml=0x")) {
        unsigned long long value = 0;
        if (std::sscanf(s + 6, "%llX", &value) == 1) {
            void* pointer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
            setMemLeakCheckPointer(pointer);
            std::printf(" mem leak chk ptr set to: %p\n", pointer);
        } else {
            std::printf(" cannot parse mem leak chk ptr \"%s\".\n", s);
        }
        return true;
    }
    if (text == "-nosound") {
        soundDisabled = true;
        soundMuted = true;
        return true;
    }
    if (text == "-edv" || text == "-ddv") {
        dumpNodeVisibility = text == "-edv";
        return true;
    }
    if (text == "-edc") {
        dumpTransformControllers = true;
        return true;
    }
    if (text == "-edx" || text == "-ddx") {
        dumpTransformMatrices = text == "-edx";
        return true;
    }
    if (text == "-eds" || text == "-dds") {
        dumpActorSubtree = text == "-eds";
        return true;
    }
    if (text == "-edn" || text == "-ddn") {
        dumpActorStates = text == "-edn";
        return true;
    }
    if (text == "-evrf") {
        RawFS::setVerboseRemote(true);
        return true;
    }
    if (text == "-evlf") {
        RawFS::setVerboseLocal(true);
        return true;
    }
    if (text.startsWith("-evf")) {
        RawFS::setVerboseLocal(true);
        RawFS::setVerboseRemote(true);
        int kilobytes = 0;
        if (std::sscanf(s, "-evf-ge%d", &kilobytes) == 1)
            RawFS::setListingThreshold(kilobytes * 1024);
        return true;
    }
    if (text.startsWith("-fdt=")) {
        _fixedFrameStepFrames = float(std::atof(s + 5));
        return true;
    }
    if (text.startsWith("-animspeed=")) {
        if (std::sscanf(s, "-animspeed=%f", &_timeScale) != 1)
            eErrorfAt(SOURCE, 1932, "-animspeed format must be -animspeed=f");
        return true;
    }
    if (text == "-net") {
        netManager().setServerAddress(eString());
        if (mpGame().playerCount() < 2)
            mpGame().setPlayerCount(2);
        return true;
    }
    if (text.startsWith("-net=")) {
        eString address(s + 5);
        netManager().setServerAddress(address.isEmpty() ? eString("127.0.0.1") : address);
        return true;
    }
    if (text == "-dedicated") {
        netManager().setLocalDisplay(false);
        return true;
    }
    if (text == "-logpkts") {
        netManager().setPacketLog(true);
        return true;
    }
    if (text == "-record") {
        netManager().setDemoRecord(true);
        return true;
    }
    if (text == "-play") {
        netManager().setDemoPlay(true);
        return true;
    }
    if (text == "-write") {
        _captureFrames = true;
        return true;
    }
    if (text.startsWith("-z")) {
        for (int i = 2; i < text.length(); ++i) {
            char c = s[i];
            if (c >= '0' && c <= '9')
                theTrash.showCategory(c - '0');
            else
                std::printf("WARNING: option \"%s\": '%c' is not a debug-shape category.\n", s, c);
        }
        return true;
    }
    if (text == "-dvis") {
        setRenderDebugBit(25);
        setRenderDebugBit(23);
        setRenderDebugBit(24);
        return true;
    }
    if (text.startsWith("-ad=")) {
        addDumpActorName(s + 4);
        return true;
    }
    if (text.startsWith("-sd=")) {
        addDumpScriptName(s + 4);
        return true;
    }
    if (text.startsWith("-md=")) {
        setDumpModelSpec(s + 4);
        return true;
    }
    if (text.startsWith("-aspect=")) {
        int width = 0;
        int height = 0;
        if (std::sscanf(s, "-aspect=%i:%i", &width, &height) != 2 || width <= 0 || height <= 0)
            eErrorfAt(SOURCE, 1993, "%s: wrong format, '-aspect=w:h' expected.", s);
        setAspectRatio(width, height);
        return true;
    }
    if (text == "-automatic") {
        setWarningsFatal();
        setNoErrorDialog();
        setUnattended(true);
        return true;
    }
    return false;
}
