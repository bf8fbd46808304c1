// Stand-ins of the user interface's nodes, replaced when the user interface is built: the
// abstract eUINode with its published fields, eUIArrayArea (a node with child nodes) and
// eUIImage (a bitmap drawn as one quad). Only what the loading screen and the logos use works:
// position, size, colour and opacity; rotation, pivots, alignment and cropping are read and kept
// but not drawn. A node's opacity is its blend, which effects change while they play and restart
// sets back. Nodes belong to their asset. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eBitmap;
class eDrawContext;
class eMaterial;

class eUINode : public eRefCounter {
    E_CLASS(eUINode)

    eUINode();
    ~eUINode() override;

    bool postEdit() override;

    // The current opacity factor.
    float getBlend() const noexcept { return _currentBlend; }
    void setBlend(float blend) noexcept { _currentBlend = blend; }
    // Back to the opacity the node starts with, children too.
    virtual void restart();

    virtual int childCount() const { return 0; }
    virtual eUINode* child(int) const { return nullptr; }

    // Draws the node and its children with their top left at origin + the node's place, the
    // opacity multiplied by the node's blend; nothing when that comes to 0 or less.
    void draw(eDrawContext* context, const ePoint2& origin, float opacity);

    eString _name;
    ePoint2 _leftTop{0.0f, 0.0f};
    ePoint2 _maxSpace{0.0f, 0.0f};
    ePoint2 _scale{1.0f, 1.0f};
    float _rotationDegrees = 0.0f;
    std::int32_t _alignment = 0;
    std::int32_t _pivot = 0;
    bool _startInvisible = false;
    float _blend = 1.0f;
    std::int32_t _processingType = 0;
    eString _pressedAction;
    eString _depressedAction;
    eString _selectAction;
    eString _deselectAction;
    eObject* _onPressed = nullptr;
    eObject* _onSelect = nullptr;
    ePoint2 _selectArea{0.0f, 0.0f};
    bool _ignoreDrawingArea = false;
    eString _tooltip;

protected:
    virtual void drawSelf(eDrawContext*, const ePoint2&, float) {}

private:
    float _currentBlend = 1.0f;
};

class eUIArrayArea : public eUINode {
    E_CLASS(eUIArrayArea)

    int childCount() const override { return _nodes.count(); }
    eUINode* child(int index) const override;

    eArray<eRef<eRefCounter>> _nodes;
};

class eUIImage : public eUINode {
    E_CLASS(eUIImage)

    eUIImage();
    ~eUIImage() override;

    // Rebuilds the material of the bitmap, so a changed _bitmap shows.
    bool postEdit() override;
    // Takes the bitmap (null shows nothing); the caller runs postEdit to show it.
    void setBitmap(eBitmap* bitmap);
    eBitmap* getBitmap() const;

    ePoint2 _size{0.0f, 0.0f};
    bool _fitToMaxSpace = false;
    ePoint3 _color{1.0f, 1.0f, 1.0f};
    eRef<eRefCounter> _bitmap;
    float _iflSpeed = 0.0f;
    float _iflStartFrame = 0.0f;
    ePoint4 _crop{0.0f, 0.0f, 0.0f, 0.0f};
    bool _uvCrop = false;
    std::int32_t _flip = 0;

protected:
    void drawSelf(eDrawContext* context, const ePoint2& topLeft, float opacity) override;

private:
    eRef<eMaterial> _material;
};
