// vfdrun: the host of node-graph interactions. It loads a ".vfd" file, resets and begins the
// interaction, then updates it and advances the event queue every frame of 1/30 s until the
// interaction reaches an exit, has nothing left to do, or the frame limit passes.
//
//   vfdrun <file.vfd> [-frames n]      (default 900 frames, 30 seconds)
//
// Questions are printed with their localised texts and answered as an unattended run answers:
// -1, not yet. Outside messages and exits are printed (an exit with its meaning and score). The
// log objects write on the standard error. The persistent-float names and the language tables
// come from the "media" folder beside the program. Exit code 0; 2 for a usage error or a
// missing file; 1 when the file cannot be read as an interaction or a fatal error ends the run.
#include "data/lang.h"
#include "data/pfa_pool.h"

#include "app/program_classes.h"
#include "engine/anim/animate.h"
#include "game/framework/progress/progress_links.h"
#include "game/rules/ng_event_sys.h"
#include "game/rules/ng_kinds.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr float FRAME_SECONDS = 1.0f / eAnimate::FRAMES_PER_SECOND;
constexpr const char* USAGE = "usage: vfdrun <file.vfd> [-frames n]\n";
constexpr const char* MEANINGS[] = {"NEGATIVE", "NEUTRAL", "POSITIVE"};

std::string text(const eString& tag) {
    return theLang.convert(tag.c_str()).toNarrow().c_str();
}

class Host : public eNgExternalHandler {
public:
    int frame = 0;
    bool hasExited = false;

    int ask(eNgQuestion* question) override {
        if (_waiting.insert(question).second) {
            // The question's lines as the description has them.
            std::string lines = question->getDescription().toNarrow().c_str();
            for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 3))
                lines.replace(at, 1, "\n   ");
            std::printf("[frame %i] question '%s': %s\n", frame, question->getName().c_str(), lines.c_str());
            for (int i = 0; i < eNgQuestion::ANSWERS; ++i)
                if (!question->answer(i).isEmpty())
                    std::printf("  %c) %s\n", 'a' + i, text(question->answer(i)).c_str());
            std::printf("  unattended: no answer (-1)\n");
        }
        return -1;
    }

    void exited(eNgExit* exit) override {
        int meaning = exit->_meaning + 1;
        std::printf("[frame %i] exit '%s': %s, score %+i\n", frame, exit->getName().c_str(),
                    meaning >= 0 && meaning < 3 ? MEANINGS[meaning] : "?", exit->_score);
        hasExited = true;
    }

    void sendMessage(eNgExternalSend* send) override {
        std::printf("[frame %i] message '%s': \"%s\"\n", frame, send->getName().c_str(), send->_text.c_str());
    }

private:
    std::set<eNgQuestion*> _waiting;
};

// Nothing queued, no timer running and no question waiting.
bool isIdle(const eNgInteraction& interaction) {
    if (theNgEventSys.pendingCount() > 0)
        return false;
    for (int i = 0; i < interaction.objectCount(); ++i) {
        eNgObject* object = interaction.object(i);
        if (object->isKindOf(&eNgAnimatable::typeInfo) && static_cast<eNgAnimatable*>(object)->isRunning())
            return false;
        if (object->isKindOf(&eNgQuestion::typeInfo) && static_cast<eNgQuestion*>(object)->isAsked())
            return false;
    }
    return true;
}

int connectionCount(const eNgInteraction& interaction) {
    int count = 0;
    for (int i = 0; i < interaction.objectCount(); ++i) {
        eNgObject* object = interaction.object(i);
        for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent())
            for (std::int32_t k = 0; type->propertyTable() && k < type->propertyCount(); ++k) {
                const eTypeProperty& output = type->propertyTable()[k];
                if (output.kind != PROPERTY_OUTPUT)
                    continue;
                for (auto* node = static_cast<eNgOutput*>(output.fieldIn(object))->head(); node;
                     node = node->next)
                    ++count;
            }
    }
    return count;
}

int run(const std::string& path, int frames) {
    Host host;
    setNgDialogueHandler(&host);
    setNgMessageHandler(&host);
    eRef<eNgInteraction> interaction = loadInteraction(path.c_str());
    if (!interaction) {
        std::fprintf(stderr, "vfdrun: '%s' cannot be read as an interaction\n", path.c_str());
        return 1;
    }
    std::printf("vfdrun: %i objects, %i connections\n", interaction->objectCount(),
                connectionCount(*interaction));
    interaction->reset();
    interaction->begin();
    for (host.frame = 1; host.frame <= frames; ++host.frame) {
        interaction->update(FRAME_SECONDS);
        theNgEventSys.advance(FRAME_SECONDS);
        std::fflush(stdout);
        if (host.hasExited) {
            std::printf("vfdrun: the interaction exited in frame %i\n", host.frame);
            break;
        }
        if (isIdle(*interaction)) {
            std::printf("vfdrun: nothing more to do after frame %i\n", host.frame);
            break;
        }
    }
    if (host.frame > frames)
        std::printf("vfdrun: stopped after %i frames\n", frames);
    interaction = nullptr;
    setNgDialogueHandler(nullptr);
    setNgMessageHandler(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int frames = 900;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (argv[i][0] != '-' && file.empty()) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "vfdrun: unknown argument '%s'\n%s", argv[i], USAGE);
            return 2;
        }
    }
    if (file.empty() || frames <= 0) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(file, ignored).lexically_normal();
    if (!std::filesystem::is_regular_file(path, ignored)) {
        std::fprintf(stderr, "vfdrun: '%s': no such interaction file\n", file.c_str());
        return 2;
    }
    std::filesystem::path media =
        std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "media";
    // Questions and warnings print and take the unattended answer.
    setenv("QUILL_UNATTENDED", "1", 1);
    installErrorfThrower();
    try {
        setLocalCommonPath((media.string() + "/").c_str());
        setRemoteCommonPath((media.string() + "/").c_str());
        registerProgramClasses();
        installProgressLinks();
        installNgEventPoster();
        theLang.loadForCurrentPlatform();
        pfaPool.load();
        aidPool.load();
        int result = run(path.string(), frames);
        std::fflush(stdout);
        return result;
    } catch (const eException& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "vfdrun: %s\n", error.getMessage().c_str());
        return 1;
    }
}
