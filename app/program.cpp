#include "app/program.h"

#include "data/data_classes.h"
#include "data/global_settings.h"
#include "data/lang.h"
#include "data/pfa_pool.h"

#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/render_classes.h"
#include "engine/scene/scene_classes.h"
#include "game/framework/framework_classes.h"
#include "game/framework/memory_card_win32.h"
#include "game/framework/mp_game.h"
#include "io/folders.h"
#include "lang/registration.h"
#include "script/runtime/runtime_classes.h"
#include "script/runtime/static_pool.h"
#include "xml/xml_classes.h"

namespace {

void createMemoryCard() {
    theMC = new eMemoryCardWin32;
}

void releaseMemoryCard() {
    theMC = nullptr;
}

// The singletons of the core modules that exist so far enter the static pool, in the order
// of the full set: the multiplayer game, the mesh instances, the global settings, the node
// actions, the localisation, the memory card, the autosaver, the level list, the math helpers.
void startCoreModules() {
    theStaticPool.addGadget(&theGlobalSettings);
    theStaticPool.addGadget(&theLang);
    if (theMC)
        theStaticPool.addGadget(theMC);
}

// The data library's classes. eGlobalSettings stays a placeholder while its record does not
// place its published fields (the class table refuses it); its switches then reach nobody.
void bindDataLibraryClasses() {
    for (const eClassRegistration& registration : dataClassRegistrations())
        if (registration.record != &eGlobalSettings::typeInfo)
            ClassTable::bind(std::span<const eClassRegistration>(&registration, 1));
    ClassTable::bindEnumDescriptor(eEnumKey::PFA_POOL, &pfaPool);
    ClassTable::bindEnumDescriptor(eEnumKey::AID_POOL, &aidPool);
}

} // namespace

void registerProgramClasses() {
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindDataLibraryClasses();
    bindSceneClasses();
    ClassTable::bind(renderClassRegistrations());
    ClassTable::bind(frameworkClassRegistrations());
    ClassTable::registerAll();
}

void installProgramHooks() {
    installDXRenderer();
    installFrameworkLinks();
    setMemoryCardHooks(createMemoryCard, releaseMemoryCard);
    setCoreModulesHook(startCoreModules);
}

eApplication* createApplication() {
    initEngineModules();
    return new eApplication;
}
