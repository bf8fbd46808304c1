// The text gadgets' tag check over the story sample level's storyteller script (its dialogue
// writer and its tip writer, each walking the script's states as their begin does), against the
// load of that level as the program reports it ("TIMEINFO: levels\story01: <s> s" of a headless
// run), as interleaved pairs (paired_runs.h). The check is a share of the load: goal at most 1%.
// The script is compiled once before the samples; the voices are not loaded (no level is loading
// in this process), so only the walk and the tag look-ups are timed.
#include "bench/support/child_process.h"
#include "bench/support/paired_runs.h"
#include "data/lang.h"

#include "game/story/tests/story_class_table.h"
#include "game/story/text_writer_ex.h"
#include "game/story/tips_writer.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_source.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bench::PairedFigure;

int pairCount() {
    return bench::isSmokeRun() ? 3 : 21;
}

// Script files from the media folder beside the program.
class MediaScripts : public ScriptSource {
public:
    explicit MediaScripts(fs::path media) : _media(std::move(media)), _previous(setScriptSource(this)) {}
    ~MediaScripts() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        std::string name(path);
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::ifstream in(_media / name, std::ios::binary);
        if (!in)
            return false;
        std::ostringstream all;
        all << in.rdbuf();
        contents = all.str();
        return true;
    }

private:
    fs::path _media;
    ScriptSource* _previous;
};

// The language tables' tags the script names, as the level's tables give them.
void addStoryTags() {
    theLang.addTag("42", eWString(u"Hello, my friend."), 1);
    theLang.addTag("12345", eWString(u"Good day to you."), 1);
    theLang.addTag("story_three", eWString(u"The road to the stable is long and the night is cold."), 0);
    theLang.addTag("story_var", eWString(u"You have $n apples for the horses."), 0);
    theLang.addTag("story_tip", eWString(u"Press the skip button to hurry a line."), 0);
}

struct Checked {
    eRef<Actor> actor;
    eRef<Script> script;
    std::vector<eTagCheckerInterface*> writers;
};

Checked theChecked;

void prepare(const fs::path& media) {
    static MediaScripts scripts(media);
    Script* script = getScript("scripts/story/Storyteller.def");
    if (!script)
        throw std::runtime_error("scripts/story/Storyteller.def did not compile");
    theChecked.script = script;
    script->release();
    theChecked.actor = new Actor;
    theChecked.actor->setName(eString("storyteller"));
    theChecked.actor->setScript(script);
    for (int i = 0; i < script->gadgetDeclCount(); ++i) {
        const GadgetDecl& decl = script->gadgetDecl(i);
        eTagCheckerInterface* writer = nullptr;
        if (decl.gadgetClass == &eTextWriterEx::typeInfo) {
            auto* dialogue = new eTextWriterEx;
            dialogue->isVoiceMode = true;
            writer = dialogue;
        } else if (decl.gadgetClass == &eTipsWriter::typeInfo) {
            writer = new eTipsWriter;
        }
        if (!writer)
            continue;
        theChecked.actor->setGadget(decl.slot, writer);
        // Only the owner matters to the check: the gadgets' own begin builds their screens.
        writer->Gadget::begin(theChecked.actor.get(), script);
        theChecked.writers.push_back(writer);
    }
    if (theChecked.writers.size() != 2)
        throw std::runtime_error("the storyteller should hold a dialogue writer and a tip writer");
    // Without the tags the check must stop: it is really looking them up.
    theLang.clearTags();
    bool refused = false;
    try {
        theChecked.writers[0]->runTagCheck(script);
    } catch (const eException&) {
        refused = true;
    }
    addStoryTags();
    if (!refused)
        throw std::runtime_error("the check passed tags the tables do not have");
}

double checkTags() {
    return bench::timed([] {
        for (eTagCheckerInterface* writer : theChecked.writers)
            writer->runTagCheck(theChecked.script.get());
    });
}

// The seconds the program reports for the level's load.
double loadLevel() {
    TemporaryFolder folder("quill-tagcheck");
    const fs::path out = folder.path() / "out.txt";
    FILE* file = std::fopen(out.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + out.string());
    bench::ChildOutcome outcome =
        bench::runChild({PROGRAM_PATH, "-nopcf", "-automatic", "levels\\story01", "-quit"},
                        {"XDG_DATA_HOME=" + folder.string(), "QUILL_UNATTENDED=1",
                         "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"},
                        fileno(file));
    std::fclose(file);
    if (outcome.exitCode != 0)
        throw std::runtime_error("the level run failed");
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find("levels\\story01:");
        if (line.rfind("TIMEINFO:", 0) == 0 && at != std::string::npos)
            return std::strtod(line.c_str() + at + 15, nullptr);
    }
    throw std::runtime_error("the level run printed no load time");
}

} // namespace

int main(int argc, char** argv) {
    installErrorfThrower();
    setNoErrorDialog();
    bindStoryClassTable();
    addStoryTags();
    static PairedFigure share("tag check of story01's storyteller, against the level's load", "check",
                              "level load", bench::RatioKind::TIME, 0.01);
    bench::registerSampled("TagCheckShare", pairCount(), [](benchmark::State& state) {
        share.clear();
        try {
            if (theChecked.writers.empty())
                prepare(fs::path(PROGRAM_PATH).parent_path() / "media");
            for (auto _ : state)
                share.runPair(checkTags, loadLevel);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        } catch (const eException& e) {
            state.SkipWithError(e.getMessage().c_str());
            return;
        }
        share.setCounters(state);
    });
    int result = bench::runAndPrint(argc, argv, {&share});
    if (!share.empty())
        std::printf("tag check share of the level load: %.4f%% (goal <= 1%%)\n", share.ratio() * 100.0);
    return result;
}
