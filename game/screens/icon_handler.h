// eUIIconHandler: a clickable icon floating in the world above a target, scaled down with the
// camera's distance (gone beyond 1700 units) and sorted in depth against the other icons through
// the icon manager: only the nearest selected icon passes its presses on. The asset gives the
// array area "icon" (first child an image) and the effect "show". The target is not owned.
// Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

class eTransform;

class eUIIconHandler : public eUIRoot, public eUIArrayArea::ICustomDrawChildren {
    E_CLASS(eUIIconHandler)

    // Beyond this X-Y distance from the camera the icon has scale 0.
    static constexpr float RANGE = 1700.0f;

    eUIIconHandler();
    ~eUIIconHandler() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void processAction(const eString& action) override;
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    void setParameters(eTransform* target, const eString& prefix);
    void showIcon(bool shown);

    // The icon's scale at an X-Y distance from the camera.
    static float scaleAt(float distance);
    // Whether the icon area is the selected action node.
    bool isIconSelected() const;
    // Tells the icon manager whether the icon is selected (the update's own work).
    void reportSelection();

    eUIArrayArea* iconArea() const noexcept { return _iconArea.get(); }
    bool isShown() const noexcept { return _shown; }

    static int meta(eObject* object, eMsg* msg);

    // Script property.
    float height = 220.0f;

private:
    eString _prefix;
    eTransform* _target = nullptr;
    bool _shown = false;
    eRef<eUIArrayArea> _iconArea;
};
