// One frame of the sample notes book with a page held mid-turn (the page under it, the page that
// stays, the turning page's front clipped at the fold in depth, its back mirrored over the fold,
// the three shadows), beside the same book whose page area draws the same four pages flat: the
// same screen, page nodes, texts and paper quads through the same draw layer, without the fold's
// depth mark, clipping, mirroring and shadows. Both wait for the device at the end of a frame. The
// figure is the time ratio, goal at most 2x. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"
#include "data/lang.h"

#include "engine/scene/core/scene.h"
#include "game/screens/book.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "testing/media_folder.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"

#include <cstdio>
#include <memory>

// After the draw layer's names (see headless_renderer.h).
#include "bench/support/ui_bench_setup.h"

namespace {

const ePoint2 AWAY(-1000.0f, -1000.0f);

bench::PairedFigure& figure() {
    static bench::PairedFigure made("The notes book with a page mid-turn, one frame", "folded turn",
                                    "the same four pages drawn flat", bench::RatioKind::TIME, 2.0);
    return made;
}

// The pages the turning frame draws (under, staying, front, back), each drawn flat.
struct FlatPages : eUIArrayArea::ICustomDrawChildren {
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override {
        for (int slot : {3, 1, 4, 5})
            static_cast<eUINode*>(children[slot].get())->draw(context, clip, blend);
    }
};

struct Book {
    Book() {
        context = bench::startUIBench([] { ClassTable::bind(gameScreenClassRegistrations()); });
        registerBitmapAssetType();
        registerUIAssetType();
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        scene = new eScene;
        scene->step = 1.0f;
        eScene::setCurrent(scene.get());
        quizkit::clearPersistentFloats();
        quizkit::makeQuiz(quizkit::questions(7), 5, 220);
        theGame.setPersistentFloat(eQuizManager::INFORMATION_FLOAT, 7.0f);
        for (eRef<eUIBook>* book : {&turning, &flat}) {
            *book = new eUIBook;
            (*book)->_rootAssetFilename = "ui\\test\\book.exui";
            (*book)->begin(nullptr, nullptr);
            (*book)->restart();
            open(book->get());
        }
        // The right page's corner dragged to the middle of the spread and let go: with the clock
        // stopped the page stays there, folded.
        const ePoint3 a = turning->rightCorner();
        turning->interact(ePoint2(a.x - 40.0f, a.y + 40.0f), true, 1.0f);
        turning->interact(ePoint2(330.0f, 150.0f), true, 1.0f);
        turning->interact(ePoint2(330.0f, 150.0f), false, 1.0f);
        static_cast<eUIArrayArea*>(flat->getNode("pages"))->setCustomDrawChildren(&flatPages);
        scene->step = 0.0f;
    }

    static void open(eUIBook* book) {
        book->show();
        for (int i = 0; i < 120; ++i) {
            book->update(nullptr);
            book->interact(AWAY, false, 1.0f);
        }
    }

    double frame(eUIBook* book) {
        return bench::timed([&] {
            context->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
            book->draw(context.get());
            context->end2D();
            DXRDR->waitForGPU();
        });
    }
    double ours() { return frame(turning.get()); }
    double peer() { return frame(flat.get()); }

    std::unique_ptr<ScopedCommonPaths> paths;
    eRef<eDrawContext> context;
    eRef<eScene> scene;
    eRef<eUIBook> turning;
    eRef<eUIBook> flat;
    FlatPages flatPages;
};

} // namespace

int main(int argc, char** argv) {
    Book book;
    if (!book.turning->isMoving()) {
        std::fprintf(stderr, "book_turn: the page is not held mid-turn\n");
        return 1;
    }
    const auto [result, ourDraws, peerDraws] = bench::runDrawPairs("BookTurn", book, figure(), argc, argv);
    std::printf("per frame: device draws %lld (turn) and %lld (flat)\n", ourDraws, peerDraws);
    return result;
}
