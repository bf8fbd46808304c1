// eUIPhotoViewer: the photo album screen. Nine thumbnails sit in a 3 x 3 grid; pressing one
// centres and enlarges it, "ok" or a back-up returns it to the grid. When the camera finds the
// album full it opens the viewer for a choice: the press then names the slot to overwrite, and
// "cancel" keeps the album as it is. The asset's first root node holds the grid (child 1, nine
// cross-reference photo nodes) and the centre area (child 2). Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eBitmap;
class eUIArrayArea;
class eUINode;
class eUIXrefNode;

class eUIPhotoViewer : public eUIRoot {
    E_CLASS(eUIPhotoViewer)

    static constexpr int SLOTS = 9;
    static constexpr int NO_CHOICE = -1;
    static constexpr int CANCELLED = -2;
    static constexpr float ROW_STEP = 125.0f;

    eUIPhotoViewer();
    ~eUIPhotoViewer() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    void processAction(const eString& action) override;

    // Loads every used album slot into its photo node.
    virtual void start();
    void backUpCentered();
    void releasePhotos();

    // NO_CHOICE while none is made, else the centred slot, CANCELLED for a cancel.
    int getChosenSlot() const;
    int centred() const noexcept { return _centred; }
    bool isChoosing() const noexcept { return _choosing; }
    bool isBackingUp() const noexcept { return _backingUp; }
    eBitmap* photo(int slot) const { return _photos[slot].get(); }

    // The camera's side of a choice: open the album to pick a slot, and close it again.
    void openForChoice();
    void closeAfterChoice();

    // The grid's column step for a display aspect ratio: that of the nearest of 4/3, 1.6, 16/9.
    static float columnStep(float aspect);
    // The upload form of a photo: RGBA8, copied into the top left of a power-of-two bitmap.
    static eRef<eBitmap> padToPowerOfTwo(eBitmap* photo);

    static int meta(eObject* object, eMsg* msg);

    bool scaleForAspectRatio = true;

protected:
    // Plays an effect of the root asset; a test leaves the asset out.
    virtual void playViewerEffect(const char* name, bool forward);
    virtual bool isViewerEffectPlaying(const eString& name);
    virtual void scaleImages(float scale);
    virtual float displayAspect() const;

private:
    eUINode* layoutRoot() const;
    eUINode* grid() const;
    eUIArrayArea* centreArea() const;
    eUIXrefNode* photoNode(int slot) const;
    static eUINode* photoPanel(eUIXrefNode* node);
    void centre(int slot);
    void layOutGrid();

    int _centred = -1;
    bool _backingUp = false;
    float _savedRotation = 0.0f;
    ePoint2 _savedSelectArea{1.0f, 1.0f};
    eRef<eBitmap> _photos[SLOTS];
    bool _choiceMade = false;
    bool _choosing = false;
};
