/*
 * Turns the command line into settings of the application and its subsystems. Arguments are
 * lower-cased unless they begin with "-k", then tried against one ordered table of switches, and
 * offered to the registered classes when no row takes them; what nobody takes gets a warning. A
 * handler answers PASS to let later rows see the same text, which is how several rows can share a
 * prefix. The script tools end the program from inside their handler, so switches meant to affect
 * them must stand earlier on the command line.
 */
#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/app/net_link.h"
#include "engine/app/render_link.h"
#include "engine/scene/core/node.h"
#include "engine/window/window.h"
#include "engine/world/trash.h"
#include "io/raw_file.h"
#include "lang/msg.h"
#include "lang/ref.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "platform/dialog.h"
#include "platform/fatal_error.h"
#include "platform/memory.h"
#include "platform/memory_tracker.h"
#include "platform/unattended.h"
#include "script/compiler/interface_docs.h"
#include "script/compiler/script_tool.h"
#include "script/runtime/actor/dump_switches.h"
#include "script/runtime/interpreter/dump_mgr.h"
#include "script/vocabulary/boxes.h"
#include "sound/sound_device.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The report sites of the switches, as their messages name them.
constexpr eErrorSite K_SWITCH_FORMAT{"Application", 1847};
constexpr eErrorSite GLEVM_SWITCH_FORMAT{"Application", 1863};
constexpr eErrorSite ANIMSPEED_SWITCH_FORMAT{"Application", 1932};
constexpr eErrorSite ASPECT_SWITCH_FORMAT{"Application", 1993};

// The widest ranges, for switches that accept whatever number fits the type.
constexpr int INT_MINIMUM = std::numeric_limits<int>::min();
constexpr int INT_MAXIMUM = std::numeric_limits<int>::max();
constexpr float FLOAT_MAXIMUM = std::numeric_limits<float>::max();

// What the application's handler does with a switch; PASS lets the later entries try.
enum class AppSwitch { PASS, DECLINED, TAKEN };

// Setter and value are template arguments, so every instantiation has the plain handler signature
// and can stand in the switch table without a wrapper of its own.
template <void (*set)(bool) noexcept, bool value>
AppSwitch setDumpSwitch(eApplication&, const char*, const char*) {
    set(value);
    return AppSwitch::TAKEN;
}

// Offers the switch to every registered class in registration order; true when one took it.
bool offerToClasses(eApplication* application, const eString& text) {
    if (!typeInfoRegistry)
        return false;
    // One message serves all the classes; the reference keeps it alive until the loop is done.
    eRef<eRefMsg> message = new eRefMsg("parseOption", new eString2(text));
    message->setSender(application);
    bool taken = false;
    for (int i = 0; i < typeInfoRegistry->count(); ++i) {
        eClassMessageHandler handler = (*typeInfoRegistry)[i]->handler();
        if (!handler)
            continue;
        int answer = handler(nullptr, message);
        // An answer of -1 means the class does not know the switch. 0 takes it and ends the
        // search; other answers take it too but let the later classes see it. With the answers -1,
        // 1, 0 the third class is the last one asked and the result is true.
        if (answer == -1)
            continue;
        taken = true;
        if (answer == 0)
            break;
    }
    return taken;
}

// Accepts a switch without doing anything, so that it neither reaches the classes nor causes a
// warning.
AppSwitch taken(eApplication&, const char*, const char*) {
    return AppSwitch::TAKEN;
}

// "-k" and one character: that debug key pressed once.
AppSwitch pressDebugKey(eApplication&, const char* s, const char*) {
    // Only the exact form "-kx" is handled here. Longer texts pass on to countDebugKey, which has
    // the next row with the same prefix.
    if (std::strlen(s) != 3)
        return AppSwitch::PASS;
    // The cast keeps characters above 127 from becoming negative key codes where char is signed.
    setDebugKeyCount(static_cast<unsigned char>(s[2]), 1);
    return AppSwitch::TAKEN;
}

// "-k", a character, '=' and a count.
AppSwitch countDebugKey(eApplication&, const char* s, const char*) {
    // "-kx=n" has at least five characters, so "-kx=" without a count passes and is offered to the
    // classes.
    if (std::strlen(s) < 5 || s[3] != '=')
        return AppSwitch::PASS;
    int count = 0;
    eSwitchValue read = parseSwitchNumber(s + 4, count, INT_MINIMUM, INT_MAXIMUM, 0);
    if (read == eSwitchValue::NOT_A_NUMBER)
        eErrorfAt(K_SWITCH_FORMAT, "-k option format must be -kx or -kx=n");
    // "-kr=3" sets the counter of 'r' to 3. A number that could not be taken over only gives a
    // warning and leaves the counter alone.
    if (read == eSwitchValue::READ)
        setDebugKeyCount(static_cast<unsigned char>(s[2]), count);
    else
        warnSwitchValue(s, s + 4, read, INT_MINIMUM, INT_MAXIMUM);
    return AppSwitch::TAKEN;
}

// The script tools run and end the program with their exit code.
template <int (*tool)(const char*)>
AppSwitch runToolOn(eApplication&, const char*, const char* value) {
    // Marks the run as a command-line action before the tool starts, since control does not come
    // back from here: std::exit ends the process without returning to parseOptions, and later
    // arguments are not read.
    setCommandLineAction();
    int code = tool(value);
    std::fflush(stdout);
    std::exit(code);
}

// The counterpart of runToolOn for tools that take no value.
template <int (*tool)()>
AppSwitch runTool(eApplication&, const char*, const char*) {
    setCommandLineAction();
    int code = tool();
    std::fflush(stdout);
    std::exit(code);
}

// The number is checked for its format and range and then dropped; no setting depends on it.
AppSwitch checkGlevm(eApplication&, const char* s, const char* value) {
    int unused = 0;
    eSwitchValue read = parseSwitchNumber(value, unused, INT_MINIMUM, INT_MAXIMUM, 0);
    if (read == eSwitchValue::NOT_A_NUMBER)
        eErrorfAt(GLEVM_SWITCH_FORMAT, "-glevm option format must be -glevm=n");
    warnSwitchValue(s, value, read, INT_MINIMUM, INT_MAXIMUM);
    return AppSwitch::TAKEN;
}

AppSwitch setLeakCheckPointer(eApplication&, const char* s, const char* value) {
    unsigned long long address = 0;
    // The value is what follows "-ml=0x", so "-ml=0x1f" hands over "1f". %llX reads hexadecimal
    // digits in either case, which matters because the text has been lower-cased.
    if (std::sscanf(value, "%llX", &address) == 1) {
        void* pointer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
        setMemLeakCheckPointer(pointer);
        std::printf(" mem leak chk ptr set to: %p\n", pointer);
    } else {
        std::printf(" cannot parse mem leak chk ptr \"%s\".\n", s);
    }
    return AppSwitch::TAKEN;
}

AppSwitch disableSound(eApplication&, const char*, const char*) {
    setNoSoundDevice(true);
    setSilenceAll(true);
    return AppSwitch::TAKEN;
}

// Unlike setDumpSwitch, this also accepts setters that are not declared noexcept, and it can only
// switch on.
template <void (*set)(bool)>
AppSwitch switchOn(eApplication&, const char*, const char*) {
    set(true);
    return AppSwitch::TAKEN;
}

// "-evf-ge" and a size in kilobytes also sets the listing threshold; anything else behind "-evf"
// sets the flags only.
AppSwitch verboseFiles(eApplication&, const char* s, const char* value) {
    // Both flags are set before the rest is looked at, so they stay on even when the size turns
    // out to be unusable.
    RawFS::setVerboseLocal(true);
    RawFS::setVerboseRemote(true);
    if (!strStartsWith(value, "-ge"))
        return AppSwitch::TAKEN;
    // The largest size whose byte count still fits an int: 2097151 kilobytes are 2147482624 bytes,
    // and one more would overflow the multiplication below.
    constexpr int MAX_KILOBYTES = INT_MAXIMUM / 1024;
    int kilobytes = 0;
    eSwitchValue read = parseSwitchNumber(value + 3, kilobytes, 0, MAX_KILOBYTES);
    // "-evf-ge64" sets the threshold to 65536 bytes. Text that is no number is ignored silently,
    // while a number outside the range gives a warning.
    if (read == eSwitchValue::READ)
        RawFS::setListingThreshold(kilobytes * 1024);
    else if (read != eSwitchValue::NOT_A_NUMBER)
        warnSwitchValue(s, value + 3, read, 0, MAX_KILOBYTES);
    return AppSwitch::TAKEN;
}

// A time scale: 0 stops the world, a negative one is refused.
AppSwitch setAnimationSpeed(eApplication& a, const char* s, const char* value) {
    // Starts from the current scale because setTimeScale below runs whatever the outcome of the
    // parse; if the parse stores nothing, the old speed is simply set again.
    float scale = a.getTimeScale();
    eSwitchValue read = parseSwitchNumber(value, scale, 0.0f, FLOAT_MAXIMUM);
    if (read == eSwitchValue::NOT_A_NUMBER)
        eErrorfAt(ANIMSPEED_SWITCH_FORMAT, "-animspeed format must be -animspeed=f");
    a.setTimeScale(scale);
    warnSwitchValue(s, value, read, 0.0f, FLOAT_MAXIMUM);
    return AppSwitch::TAKEN;
}

// A step in frames: no negative time.
AppSwitch setFixedFrameStep(eApplication& a, const char* s, const char* value) {
    float frames = a.getFixedFrameStepFrames();
    // Here the setter runs only after a successful read, so a bad value leaves the step as it was.
    if (readSwitchNumber(s, value, frames, 0.0f, FLOAT_MAXIMUM))
        a.setFixedFrameStepFrames(frames);
    return AppSwitch::TAKEN;
}

// A network game of at least two players with the server's address (empty: this machine serves).
void joinNetGame(const eString& address) {
    netManager().setServerAddress(address);
    // Only raises the count: a game already set to four players keeps its four.
    if (mpGame().playerCount() < 2)
        mpGame().setPlayerCount(2);
}

AppSwitch serveNetGame(eApplication&, const char*, const char*) {
    // The empty address is what makes this machine the server, in contrast to "-net=" below.
    joinNetGame(eString());
    return AppSwitch::TAKEN;
}

// An empty address is this machine's.
AppSwitch joinNetGameAt(eApplication&, const char*, const char* value) {
    eString address(value);
    // "-net=" with nothing behind it becomes the loopback address. Passing the empty string on
    // would select serving instead of joining.
    joinNetGame(address.isEmpty() ? eString("127.0.0.1") : address);
    return AppSwitch::TAKEN;
}

AppSwitch serveWithoutDisplay(eApplication&, const char*, const char*) {
    netManager().setLocalDisplay(false);
    return AppSwitch::TAKEN;
}

AppSwitch logPackets(eApplication&, const char*, const char*) {
    netManager().setPacketLog(true);
    return AppSwitch::TAKEN;
}

AppSwitch recordDemo(eApplication&, const char*, const char*) {
    netManager().setDemoRecord(true);
    return AppSwitch::TAKEN;
}

AppSwitch playDemo(eApplication&, const char*, const char*) {
    netManager().setDemoPlay(true);
    return AppSwitch::TAKEN;
}

AppSwitch captureFrames(eApplication& a, const char*, const char*) {
    a.setCaptureFrames(true);
    return AppSwitch::TAKEN;
}

AppSwitch showTrashCategories(eApplication&, const char* s, const char* categories) {
    // Each character is judged by itself: "-z1x3" shows categories 1 and 3 and warns about 'x'. A
    // bare "-z" shows none but still counts as taken.
    for (const char* c = categories; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            theTrash.showCategory(*c - '0');
        else
            std::printf("WARNING: option \"%s\": '%c' is not a debug-shape category.\n", s, *c);
    }
    return AppSwitch::TAKEN;
}

AppSwitch showVisibility(eApplication&, const char*, const char*) {
    setRenderDebugBit(25);
    setRenderDebugBit(23);
    setRenderDebugBit(24);
    return AppSwitch::TAKEN;
}

AppSwitch dumpAnimations(eApplication&, const char*, const char* name) {
    dumpMgr().setAnimDumpNames(name);
    return AppSwitch::TAKEN;
}

AppSwitch traceStates(eApplication&, const char*, const char* name) {
    dumpMgr().setStateTraceNames(name);
    return AppSwitch::TAKEN;
}

AppSwitch traceMessages(eApplication&, const char*, const char* specification) {
    dumpMgr().setTraceNames(specification);
    return AppSwitch::TAKEN;
}

AppSwitch setAspect(eApplication&, const char* s, const char*) {
    int width = 0;
    int height = 0;
    // Scans the whole switch rather than the value. Both numbers must be present and positive:
    // "-aspect=16:9" gives 16 and 9, while "-aspect=16" converts only one and is an error.
    if (std::sscanf(s, "-aspect=%i:%i", &width, &height) != 2 || width <= 0 || height <= 0)
        eErrorfAt(ASPECT_SWITCH_FORMAT, "%s: wrong format, '-aspect=w:h' expected.", s);
    setAspectRatio(width, height);
    return AppSwitch::TAKEN;
}

AppSwitch runUnattended(eApplication&, const char*, const char*) {
    setWarningsFatal();
    setNoErrorDialog();
    setUnattended(true);
    return AppSwitch::TAKEN;
}

} // namespace

void eApplication::parseOptions(int argc, char** argv) {
    bool keepTracker = false;
    // Starts at 1 because argv[0] holds the program, not a switch.
    for (int i = 1; i < argc; ++i) {
        eString text(argv[i]);
        // "-NoSound" thus matches "-nosound", and the value behind a switch is lowered with it.
        // "-k" texts keep their case because 'V' and 'v' are different debug keys.
        if (!text.startsWith("-k"))
            text.toLower();
        // Only noted here; the argument still goes on to the table and the classes.
        if (text == "-memorytracker")
            keepTracker = true;
        // Dropped without a warning.
        if (text == "-memorytrackerwii")
            continue;
        if (parseOption(text))
            continue;
        if (!offerToClasses(this, text)) {
            std::printf("WARNING: option \"%s\" not recognized by any class.\n", text.c_str());
            std::fflush(stdout);
        }
    }
    // Decided after the loop, since the switch that keeps the tracker may be the last argument.
    if (!keepTracker)
        eMemoryTracker::disable();
}

// Tries the rows in order and returns true once a handler has taken the text. Where prefixes
// overlap the order decides: "-ps=" and "-pp=" must stand before the more general "-p".
bool eApplication::parseOption(eString text) {
    using Entry = eSwitch<eApplication, AppSwitch>;
    using enum eSwitchMatch;
    // In the order in which they are tested; the text is already lower-cased (but for "-k"),
    // so letter case counts.
    static constexpr Entry SWITCHES[] = {
        {"-f", EQUALS,
         [](eApplication& a, const char*, const char*) {
             // A lambda written inside this member function has the function's access to the
             // class, which the free handlers above do not have.
             a._fontArchive = true;
             return AppSwitch::TAKEN;
         }},
        {"-noproxy", EQUALS,
         [](eApplication& a, const char*, const char*) {
             a._noProxy = true;
             return AppSwitch::TAKEN;
         }},
        {"-ml", EQUALS, taken},
        {"-k", BEGINS, pressDebugKey},
        {"-k", BEGINS, countDebugKey},
        // The script tool: flags first, then "-ps=", "-pp=", "-gd" or "-gx" runs it and ends the program.
        {"-msdev", EQUALS,
         [](eApplication&, const char*, const char*) {
             // Only remembered for a tool started by a later argument; behind "-ps=" it would come
             // too late, as the program has ended by then.
             scriptToolOptions().msdev = true;
             return AppSwitch::TAKEN;
         }},
        {"-lps", EQUALS,
         [](eApplication&, const char*, const char*) {
             setCommandLineAction();
             scriptToolOptions().interfaceOnly = true;
             return AppSwitch::TAKEN;
         }},
        {"-ps=", BEGINS, runToolOn<runScriptTool>},
        {"-pp=", BEGINS, runToolOn<runPreprocessTool>},
        {"-gd", EQUALS, runTool<runHtmlDocumentationTool>},
        {"-gx", EQUALS, runTool<runXmlDocumentationTool>},
        // Without a number "-p" passes, so that "-play" reaches its own row below and every
        // other switch beginning with "-p" ("-pal") reaches the classes.
        {"-p", BEGINS,
         [](eApplication& a, const char* s, const char* value) {
             int count = 0;
             eSwitchValue read = parseSwitchNumber(value, count, INT_MINIMUM, INT_MAXIMUM, 0);
             if (read == eSwitchValue::NOT_A_NUMBER)
                 return AppSwitch::PASS;
             // A number outside the int range is still this switch, so it is taken with a warning
             // instead of being passed to the later rows.
             if (read != eSwitchValue::READ) {
                 warnSwitchValue(s, value, read, INT_MINIMUM, INT_MAXIMUM);
                 return AppSwitch::TAKEN;
             }
             // "-p2" sets the count of the backslash key to 2 and turns on the graph in its X4
             // mode.
             setDebugKeyCount('\\', count);
             a._statsMode = STATS_GRAPH_X4;
             return AppSwitch::TAKEN;
         }},
        {"-glevm=", BEGINS, checkGlevm},
        {"-ml=0x", BEGINS, setLeakCheckPointer},
        {"-nosound", EQUALS, disableSound},
        {"-edv", EQUALS, setDumpSwitch<&setDumpNodeVisibility, true>},
        {"-ddv", EQUALS, setDumpSwitch<&setDumpNodeVisibility, false>},
        {"-edc", EQUALS, setDumpSwitch<&setDumpTransformControllers, true>},
        {"-edx", EQUALS, setDumpSwitch<&setDumpTransformMatrices, true>},
        {"-ddx", EQUALS, setDumpSwitch<&setDumpTransformMatrices, false>},
        {"-eds", EQUALS, setDumpSwitch<&setDumpActorSubtree, true>},
        {"-dds", EQUALS, setDumpSwitch<&setDumpActorSubtree, false>},
        {"-edn", EQUALS, setDumpSwitch<&setDumpActorStates, true>},
        {"-ddn", EQUALS, setDumpSwitch<&setDumpActorStates, false>},
        {"-evrf", EQUALS, switchOn<RawFS::setVerboseRemote>},
        {"-evlf", EQUALS, switchOn<RawFS::setVerboseLocal>},
        {"-evf", BEGINS, verboseFiles},
        {"-fdt=", BEGINS, setFixedFrameStep},
        {"-animspeed=", BEGINS, setAnimationSpeed},
        {"-net", EQUALS, serveNetGame},
        {"-net=", BEGINS, joinNetGameAt},
        {"-dedicated", EQUALS, serveWithoutDisplay},
        {"-logpkts", EQUALS, logPackets},
        {"-record", EQUALS, recordDemo},
        {"-play", EQUALS, playDemo},
        {"-write", EQUALS, captureFrames},
        {"-z", BEGINS, showTrashCategories},
        {"-dvis", EQUALS, showVisibility},
        {"-ad=", BEGINS, dumpAnimations},
        {"-sd=", BEGINS, traceStates},
        {"-md=", BEGINS, traceMessages},
        {"-aspect=", BEGINS, setAspect},
        {"-automatic", EQUALS, runUnattended},
    };
    // Only TAKEN counts as handled; with any other result parseOptions offers the text to the
    // classes.
    return dispatchSwitch(SWITCHES, *this, text.c_str(), eSwitchCase::EXACT, AppSwitch::PASS) ==
           AppSwitch::TAKEN;
}
