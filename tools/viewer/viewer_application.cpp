#include "tools/viewer/viewer_application.h"

#include "engine/app/level_steps.h"
#include "engine/app/main_loop.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/player_views.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/proxy.h"
#include "platform/fatal_error.h"
#include "tools/viewer/viewer_actions.h"

#include <cstdio>

namespace {

constexpr int ESCAPE_KEY = 27;

// The one view: the whole picture from the application's observer, which the mouse camera and
// the developer keys move. It is player view 0 while it draws, as a one-player game's view is.
class ViewerViews final : public eMPGameLink {
public:
    explicit ViewerViews(eApplication& application) : _application(application) {}

    void drawViews(eScene* scene, eDrawContext* drawContext) override {
        if (!scene || !drawContext || !_application.observer)
            return;
        playerViews().currentViewIndex = 0;
        drawSceneView(scene, drawContext, _application.observer);
        playerViews().currentViewIndex = -1;
    }
    int observerCount() const override { return 1; }
    eObserver* observer(int) const override { return _application.observer; }

private:
    eApplication& _application;
};

} // namespace

eViewerApplication::eViewerApplication(ViewerOptions options)
    : _options(std::move(options)), _views(std::make_unique<ViewerViews>(*this)) {
    setMPGameLink(_views.get());
}

eViewerApplication::~eViewerApplication() {
    setMPGameLink(nullptr);
}

// The argument list writes "-fluffy" over the switches it took.
bool eViewerApplication::parseOption(eString text) {
    return text == "-fluffy" || eApplication::parseOption(text);
}

bool eViewerApplication::init() {
    if (!eApplication::init())
        return false;
    loadLevelLogged(_options.level.c_str());
    if (!_options.observer.empty()) {
        eNode* found = findNodeByNameAndType(scene, eString(_options.observer.c_str()), &eObserver::typeInfo);
        if (!found)
            eErrorf("%s: no observer named '%s'.", _options.level.c_str(), _options.observer.c_str());
        observer = static_cast<eObserver*>(found);
    } else if (_options.eyeGiven && observer) {
        ePoint3 direction = _options.target - _options.eye;
        direction.normalize();
        observer->setPosition(_options.eye);
        observer->setViewDir(direction);
    }
    return true;
}

// The display is up: the level gets the loader's steps, proxies of level geometry and actors
// included, and is compiled for drawing; then the developer actions run on it.
void eViewerApplication::prepareScene() {
    if (!scene)
        return;
    runLevelSteps(scene, GEOPROXY_CATEGORY_MASK | (1u << eProxy::OBJECT));
    compileLevelScene(scene);
    // The level's start, as a game's launch makes it: actors begin drawing their models whole.
    scene->restoreInitialState(scene->animation());
    for (const std::string& action : _options.actions)
        runViewerAction(action, scene, _options.level.c_str());
}

void eViewerApplication::endFrame() {
    if (++_framesDrawn == _options.frames) {
        if (saveScreenshot(eString(_options.output.c_str())))
            std::printf("viewer: frame %i written to '%s'\n", _framesDrawn, _options.output.c_str());
        std::fflush(stdout);
        if (!_options.window)
            requestQuit();
    }
    eApplication::endFrame();
}

// The frame written out is drawn even where nothing shows the window.
bool eViewerApplication::isPictureWanted() {
    return _framesDrawn + 1 == _options.frames || eApplication::isPictureWanted();
}

void eViewerApplication::onKey(int key) {
    if (key == ESCAPE_KEY) {
        requestQuit();
        return;
    }
    eApplication::onKey(key);
}
