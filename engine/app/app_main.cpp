/*
 * Takes the process from its first line of output to std::exit, so appMain does not return to its
 * caller. Code above this layer plugs in its start-up through the hooks kept here, and has to
 * install them before initEngineModules first runs, as later calls return at once. appMain itself
 * calls only initCoreModules and leaves the rest to the factory.
 */
#include "engine/app/app_main.h"

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/app/memory_card_link.h"
#include "engine/app/render_link.h"
#include "engine/window/pads.h"
#include "engine/world/physics_world.h"
#include "io/config_file.h"
#include "io/file_not_found_exception.h"
#include "io/folders.h"
#include "lang/exception.h"
#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "lang/type_property.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "sound/sound_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The report sites of the start-up, as their messages name them.
constexpr eErrorSite NO_APPLICATION{"glutAppMain", 525};
constexpr eErrorSite ENGINE_EXCEPTION{"glutAppMain", 550};

void (*theUIModuleInit)() = nullptr;
void (*theEffectsModuleInit)() = nullptr;

// Stands in while no link is installed, so callers get a reference and need no null test.
eGameAssetTypesLink theNoGameAssetTypes;
eGameAssetTypesLink* theGameAssetTypes = nullptr;

// Matches the whole argument in any letter case; the summary leaves it out of all three lists.
bool isFluffy(const char* argument) {
    return strEqualNoCase(argument, "-fluffy");
}

} // namespace

eGameAssetTypesLink::~eGameAssetTypesLink() = default;

void eGameAssetTypesLink::registerGameAssetTypes() {}

eGameAssetTypesLink& gameAssetTypesLink() {
    return theGameAssetTypes ? *theGameAssetTypes : theNoGameAssetTypes;
}

void setGameAssetTypesLink(eGameAssetTypesLink* link) {
    // Only the address is kept, so the link must stay alive until it is replaced.
    theGameAssetTypes = link;
}

void setUIModuleInit(void (*init)()) {
    theUIModuleInit = init;
}

void setEffectsModuleInit(void (*init)()) {
    theEffectsModuleInit = init;
}

void printArgumentSummary(int argc, char** argv) {
    char rule[129];
    for (int i = 0; i < 128; ++i)
        rule[i] = '~';
    rule[128] = 0;
    eLogf("%s\n", rule);
    eLogf("    program: '%s'.\n", argc > 0 ? argv[0] : "");
    // For the arguments "-w level1" this list shows both, the switches show "-w" and the names
    // "level1".
    eLogf("    options:");
    for (int i = 1; i < argc; ++i)
        if (!isFluffy(argv[i]))
            eLogf(" %s", argv[i]);
    eLogf("\n\n");
    eLogf("   switches:");
    for (int i = 1; i < argc; ++i)
        if (!isFluffy(argv[i]) && argv[i][0] == '-')
            eLogf(" %s", argv[i]);
    eLogf("\n");
    // An empty argument counts as a name, since its first character is the terminating 0 and not a
    // dash.
    eLogf("      names:");
    for (int i = 1; i < argc; ++i)
        if (!isFluffy(argv[i]) && argv[i][0] != '-')
            eLogf(" %s", argv[i]);
    eLogf("\n");
    eLogf("%s\n", rule);
}

int initEngineModules() {
    static bool done = false;
    if (done)
        return 0;
    // Set before the work, so a module start-up that calls back into this function returns at
    // once.
    done = true;
    initCoreModules();
    if (theUIModuleInit)
        theUIModuleInit();
    initOdeLibrary();
    if (theEffectsModuleInit)
        theEffectsModuleInit();
    gameAssetTypesLink().registerGameAssetTypes();
    return 0;
}

void appMain(int argc, char** argv, eApplicationFactory factory) {
    std::printf("starting velk:tembrall\n");
    std::fflush(stdout);
    configureFinalWin32Directories(argc > 0 ? argv[0] : "");
    try {
        collectEnumDescriptors();
        memoryCardLink().createMemoryCard();
        initCoreModules();
        buildArgv(argc, argv, nullptr);
        eRef<eRefCounter> drawContext = renderLink().createDrawContext();
        printArgumentSummary(argc, argv);
        eApplication* application = factory();
        if (!application)
            eErrorfAt(NO_APPLICATION, "cannot create new application.");
        application->parseOptions(argc, argv);
        // If init returns false, the display, sound and loop are skipped, but the teardown below
        // still runs, closeSoundDevice included.
        if (application->init()) {
            setupDisplay(argc, argv);
            // Needs the window handle, so the display has to be set up first.
            initSoundDevice(getWindowHandle(), 44100, 16, 2);
            initPads();
            setDefaultKeyMap();
            runMainLoop(application);
            shutdownDisplay();
        }
        delete application;
        closeSoundDevice();
        // Dropped by hand because at the end of the block the reference would go only after the
        // class table was released.
        drawContext = nullptr;
        ClassTable::release();
    } catch (eException& exception) {
        // Has to come before the report below, which could otherwise throw out of this handler.
        setErrorfThrows(false);
        // The unwinding called more than the failed open: its error number is the one to tell.
        int cause = errno;
        if (const auto* missing = dynamic_cast<const eFileNotFoundException*>(&exception))
            cause = missing->getErrorNumber();
        eString message = exception.getMessage();
        // Put back last, since getting the message may itself change errno.
        errno = cause;
        eErrorfAt(ENGINE_EXCEPTION, "%s", message.c_str());
    }
    memoryCardLink().releaseMemoryCard();
    closeOdeLibrary();
    std::printf("the End.\n");
    std::fflush(stdout);
    // Static objects are still destroyed here, but the stack is not unwound, so locals that need a
    // destructor must be gone by now.
    std::exit(0);
}
