// The user interface's node tree: eUINode, placed in its parent's box by alignment, pivot, scale
// and offsets, rotated about its box's centre, faded by its own and its ancestors' blends and
// clipped to the area its parent passes down; eUIArrayArea holds child nodes and eUIImage draws
// a bitmap, cut by the clip and its crop and flipped; eUIXrefNode embeds a whole asset. All positions are in
// UI units with the origin at the screen's top left. Nodes belong to their asset. Main thread only.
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
class eUIAsset;
class eUIEffect;

// x0, y0, x1, y1.
struct eUIRect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The intersection; an empty one keeps zero width or height at the maximum corner.
eUIRect intersectUIRect(const eUIRect& a, const eUIRect& b) noexcept;

class eUINode : public eRefCounter {
    E_CLASS(eUINode)

    // The pivot that stands for the alignment.
    static constexpr std::int32_t PIVOT_OF_ALIGNMENT = 9;

    eUINode();
    ~eUINode() override;

    bool postEdit() override;

    virtual void restart();
    virtual void update(float dt);
    // The natural size of the node's content.
    virtual ePoint2 getContentSize() const = 0;
    // area: in screen units relative to the parent's world top left (the screen's for a root).
    virtual void draw(eDrawContext* context, const eUIRect& area, float blend);
    virtual ePoint2 getWorldScale() const;
    virtual ePoint2 getWorldLeftTop() const;
    virtual ePoint2 getBaseLeftTop() const;
    virtual float getGlobalBlend() const;

    virtual int childCount() const { return 0; }
    virtual eUINode* child(int) const { return nullptr; }

    void setLeftTop(const ePoint2& leftTop) noexcept { _leftTop = leftTop; }
    void setScale(const ePoint2& scale) noexcept { _scale = scale; }
    void setRuntimeScale(const ePoint2& scale) noexcept { _runtimeScale = scale; }
    const ePoint2& getRuntimeScale() const noexcept { return _runtimeScale; }
    void setOffset(const ePoint2& offset) noexcept { _offset = offset; }
    const ePoint2& getOffset() const noexcept { return _offset; }
    void setContentOffset(const ePoint2& offset) noexcept { _contentOffset = offset; }
    const ePoint2& getContentOffset() const noexcept { return _contentOffset; }
    void setLayoutOffset(const ePoint2& offset) noexcept { _layoutOffset = offset; }
    void setRotation(float degrees) noexcept { _rotationDegrees = degrees; }
    void setRuntimeRotation(float degrees) noexcept { _runtimeRotation = degrees; }
    float getRuntimeRotation() const noexcept { return _runtimeRotation; }
    void setBlend(float blend) noexcept { _blend = blend; }
    void setCurrentBlend(float blend) noexcept { _currentBlend = blend; }
    // The animated opacity.
    float getBlend() const noexcept { return _currentBlend; }
    void setIgnoreDrawingArea(bool ignore) noexcept { _ignoreDrawingArea = ignore; }
    void setParent(eUINode* parent) noexcept { _parent = parent; }
    eUINode* getParent() const noexcept { return _parent; }
    void setOwner(eUINode* owner) noexcept { _owner = owner; }
    void setUnderlay(eUINode* node);
    void setOverlay(eUINode* node);
    void setEnabled(bool enabled) noexcept { _enabled = enabled; }
    // The box of the node, its overlays' and then its underlay's.
    void setMaxSpaceDeep(const ePoint2& maxSpace);

    // _maxSpace with negative parts taken from the parent's box (the screen's for a root).
    ePoint2 getMaxSpace() const;
    // In the parent's unscaled units; unscaled leaves the runtime scale out of the pivot.
    ePoint2 getLocalLeftTop(bool unscaled) const;
    ePoint2 getStaticScale() const;
    ePoint2 getOffsetSum() const;
    // Where pointer hits are tested.
    ePoint2 getScreenLeftTop() const;
    bool isEnabledInTree() const noexcept;
    const eString& getTooltip() const noexcept { return _tooltip; }
    eUIEffect* onSelectEffect() const;
    eUIEffect* onPressedEffect() const;
    // Type 0 plays the effect forwards while on and back while off; type 1 loops it while on and
    // holds it at its start while off; other types leave it.
    static void driveEffect(bool on, eUIEffect* effect, std::int32_t type, float dt);

    bool selectedLatch = false;
    bool pressedLatch = false;

    eString _name;
    ePoint2 _leftTop{0.0f, 0.0f};
    ePoint2 _maxSpace{-1.0f, -1.0f};
    ePoint2 _scale{1.0f, 1.0f};
    float _rotationDegrees = 0.0f;
    std::int32_t _alignment = 0;
    std::int32_t _pivot = PIVOT_OF_ALIGNMENT;
    bool _startInvisible = false;
    float _blend = 1.0f;
    std::int32_t _processingType = 0;
    eString _pressedAction;
    eString _depressedAction;
    eString _selectAction;
    eString _deselectAction;
    eObject* _onPressed = nullptr;
    eObject* _onSelect = nullptr;
    ePoint2 _selectArea{1.0f, 1.0f};
    bool _ignoreDrawingArea = false;
    eString _tooltip;

protected:
    virtual void drawContent(eDrawContext*, const eUIRect&, float) {}

private:
    eUINode* _parent = nullptr;
    eUINode* _owner = nullptr;
    ePoint2 _offset{0.0f, 0.0f};
    ePoint2 _contentOffset{0.0f, 0.0f};
    ePoint2 _layoutOffset{0.0f, 0.0f};
    ePoint2 _runtimeScale{1.0f, 1.0f};
    float _runtimeRotation = 0.0f;
    float _currentBlend = 1.0f;
    bool _enabled = true;
    eRef<eUINode> _underlay;
    eRef<eUINode> _overlay;
};

class eUIArrayArea : public eUINode {
    E_CLASS(eUIArrayArea)

    // Screens that draw an area's children themselves.
    class ICustomDrawChildren {
    public:
        virtual void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                                  const eUIRect& clip, float blend) = 0;

    protected:
        ~ICustomDrawChildren() = default;
    };

    // Children get the area as their parent.
    bool postEdit() override;
    void restart() override;
    void update(float dt) override;
    // The override, or the box when the override is (-1, -1).
    ePoint2 getContentSize() const override;

    int childCount() const override { return _nodes.count(); }
    eUINode* child(int index) const override;
    void addChild(eUINode* node);
    // Parts within [-2, 2] of either value are fractions of the area's box.
    void addChildAt(eUINode* node, const ePoint2& leftTop, const ePoint2& maxSpace);
    // A point or box as addChildAt places it: fractions of the area's box, or units.
    ePoint2 placed(const ePoint2& p) const;
    void setContentSize(const ePoint2& size) noexcept { _contentSize = size; }
    // Not owned; null draws the children in order.
    void setCustomDrawChildren(ICustomDrawChildren* drawer) noexcept { _customDraw = drawer; }

    eArray<eRef<eRefCounter>> _nodes;

protected:
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;

private:
    ePoint2 _contentSize{-1.0f, -1.0f};
    ICustomDrawChildren* _customDraw = nullptr;
};

// Embeds a whole asset as one node: its root nodes are placed, updated and restarted with it.
class eUIXrefNode : public eUINode {
    E_CLASS(eUIXrefNode)

    eUIXrefNode();
    ~eUIXrefNode() override;

    // The asset's root nodes get this node as their parent.
    bool postEdit() override;
    // Only the asset restarts.
    void restart() override;
    void update(float dt) override;
    ePoint2 getContentSize() const override { return getMaxSpace(); }

    // Null without one.
    eUIAsset* asset() const;

    eRef<eRefCounter> _asset;

protected:
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;
};

class eUIImage : public eUINode {
    E_CLASS(eUIImage)

    enum Flip : std::int32_t { NONE, HORIZONTAL, VERTICAL, BOTH };

    eUIImage();
    // Draws the material; _size stays unset.
    explicit eUIImage(eMaterial* material);
    ~eUIImage() override;

    // Rebuilds the material of the bitmap, so a changed _bitmap shows; a negative _size part
    // becomes the bitmap's.
    bool postEdit() override;
    void restart() override;
    // The box with _fitToMaxSpace, else _size.
    ePoint2 getContentSize() const override;
    // Takes the bitmap (null shows nothing); the caller runs postEdit to show it.
    void setBitmap(eBitmap* bitmap);
    eBitmap* getBitmap() const;
    void setRuntimeCrop(float left, float right, float top, float bottom) noexcept;
    const ePoint4& getRuntimeCrop() const noexcept { return _runtimeCrop; }
    // The drawn material; _bitmap becomes its first layer's bitmap.
    void setMaterial(eMaterial* material);
    eMaterial* getMaterial() const noexcept { return _material.get(); }
    // The flag changes nothing; fitting to the box stops.
    void setSize(const ePoint2& size, bool) noexcept;
    const ePoint2& getSize() const noexcept { return _size; }
    void setColor(float r, float g, float b) noexcept { _color = ePoint3(r, g, b); }
    void setFitToMaxSpace(bool fit) noexcept { _fitToMaxSpace = fit; }

    // The screen rectangle and the texture coordinates of its corners top-left, top-right,
    // bottom-left, bottom-right after the clip, the crop and the flip.
    struct Quad {
        bool visible = false;
        eUIRect area;
        ePoint2 uv[4];
    };
    Quad quadFor(const eUIRect& clip) const;

    ePoint2 _size{-1.0f, -1.0f};
    bool _fitToMaxSpace = false;
    ePoint3 _color{1.0f, 1.0f, 1.0f};
    eRef<eRefCounter> _bitmap;
    float _iflSpeed = 1.0f;
    float _iflStartFrame = 0.0f;
    ePoint4 _crop{0.0f, 0.0f, 0.0f, 0.0f};
    bool _uvCrop = false;
    std::int32_t _flip = NONE;

protected:
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;

private:
    eRef<eMaterial> _material;
    ePoint4 _runtimeCrop{0.0f, 0.0f, 0.0f, 0.0f};
};
