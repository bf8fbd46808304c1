// The viewer's application: the engine's own application with its developer keys, which loads
// one level archive, prepares it with the level loader's steps, draws it from one observer and
// writes the screenshot of the last of its frames. Headless it then ends the run; in a window it
// goes on until 'q' or Escape. The archive's observer, when named, must exist (an error naming
// the archive and the observer). Main thread only; one application per process.
#pragma once

#include "engine/app/application.h"
#include "engine/app/net_link.h"
#include "tools/viewer/viewer_options.h"

#include <memory>

class eViewerApplication : public eApplication {
public:
    explicit eViewerApplication(ViewerOptions options);
    ~eViewerApplication() override;

    bool parseOption(eString text) override;
    bool init() override;
    void prepareScene() override;
    void endFrame() override;
    bool isPictureWanted() override;
    void onKey(int key) override;

private:
    ViewerOptions _options;
    std::unique_ptr<eMPGameLink> _views;
    int _framesDrawn = 0;
};
