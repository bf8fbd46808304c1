// Arbitrary bytes as a ".vfd" interaction: read over every node-graph kind, run for a few frames
// with a dialogue handler that answers from the input, written out and read back. Every input
// must end in an interaction or none, with messages only, and nothing may outlive its object in
// the event queue.
#include "data/data_classes.h"
#include "data/pfa_pool.h"

#include "engine/anim/animate.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/progress_links.h"
#include "game/rules/ng_event_sys.h"
#include "game/rules/ng_kinds.h"
#include "game/rules/rules_classes.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/fuzz_setup.h"
#include "xml/xml_classes.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Answers from the input's bytes, in turn: -2 to 6.
class Answers : public eNgExternalHandler {
public:
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;

    int ask(eNgQuestion*) override { return size ? int(data[next++ % size] % 9) - 2 : -1; }
    void exited(eNgExit*) override {}
    void sendMessage(eNgExternalSend*) override {}
};

Answers theAnswers;

void drain() {
    for (int i = 0; i < 64 && theNgEventSys.pendingCount() > 0; ++i)
        theNgEventSys.advance(1.0f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindDataClasses();
    bindSceneClasses();
    ClassTable::bind(frameworkClassRegistrations());
    bindGameRulesClasses();
    ClassTable::registerAll();
    installProgressLinks();
    installNgEventPoster();
    fuzzFolder().put("scripts/persistent_floats.def",
                     "#define PFA_hasKey 3\n#define PFA_lives 9\n#define AID_horse 10\n");
    pfaPool.load();
    aidPool.load();
    setNgDialogueHandler(&theAnswers);
    setNgMessageHandler(&theAnswers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    theAnswers.data = data;
    theAnswers.size = size;
    theAnswers.next = 0;
    try {
        eXmlReader reader("input.vfd", data, int(size));
        eXmlDocument document;
        document.load(reader, eNgInteraction::ENCODING);
        eRef<eNgInteraction> interaction = new eNgInteraction;
        if (interaction->readDocument(document, "input.vfd", nullptr)) {
            interaction->reset();
            interaction->begin();
            // A graph may double its events every frame: a few frames, and no more than the queue
            // holds without strain.
            for (int frame = 0; frame < 8 && theNgEventSys.pendingCount() < 4096; ++frame) {
                interaction->update(1.0f / eAnimate::FRAMES_PER_SECOND);
                theNgEventSys.advance(1.0f / eAnimate::FRAMES_PER_SECOND);
            }
            eString text = interaction->toText(nullptr);
            eXmlReader written("written.vfd", text.c_str(), text.length());
            eXmlDocument again;
            again.load(written, eNgInteraction::ENCODING);
            eRef<eNgInteraction> reread = new eNgInteraction;
            if (!reread->readDocument(again, "written.vfd", nullptr))
                std::abort();
            if (reread->objectCount() != interaction->objectCount())
                std::abort();
        }
        interaction = nullptr;
    } catch (const eException&) {
    }
    // Objects are gone: their events went with them.
    if (theNgEventSys.pendingCount() != 0)
        std::abort();
    drain();
    return 0;
}
