// The controllers a playing cutscene puts on the nodes it drives: eRtcSRPCtrl gives a node the
// recorded pose of its cutscene object, eRtcVisCtrl its recorded value (visibility, or the field
// of view of the camera rig), both at the player's current time whatever frame they are asked
// for. Each keeps the controller it displaced, which the player puts back when it stops. The
// object entry and the player are not owned; using a controller after its player has gone is
// outside the contract. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "gadgets/actor/rtc_header.h"
#include "lang/ref.h"

class eRtcPlayback;

class eRtcSRPCtrl : public eCtrl<eSRP> {
    E_CLASS(eRtcSRPCtrl)

    eRtcSRPCtrl() noexcept = default;
    eRtcSRPCtrl(const eRtcObjectEntry* objectEntry, eRtcPlayback* player, eCtrl<eSRP>* replaced)
        : _replaced(replaced), _objectEntry(objectEntry), _player(player) {}

    bool isAnimated() override { return true; }
    eSRP evaluate(float frame) override;
    eSRP evaluate(const eAnimate& animation) override;

    eCtrl<eSRP>* replaced() const noexcept { return _replaced; }
    const eRtcObjectEntry* objectEntry() const noexcept { return _objectEntry; }

private:
    eRef<eCtrl<eSRP>> _replaced;
    const eRtcObjectEntry* _objectEntry = nullptr;
    eRtcPlayback* _player = nullptr;
};

class eRtcVisCtrl : public eCtrl<float> {
    E_CLASS(eRtcVisCtrl)

    eRtcVisCtrl() noexcept = default;
    eRtcVisCtrl(const eRtcObjectEntry* objectEntry, eRtcPlayback* player, eCtrl<float>* replaced)
        : _replaced(replaced), _objectEntry(objectEntry), _player(player) {}

    bool isAnimated() override { return true; }
    float evaluate(float frame) override;
    float evaluate(const eAnimate& animation) override;

    eCtrl<float>* replaced() const noexcept { return _replaced; }

private:
    eRef<eCtrl<float>> _replaced;
    const eRtcObjectEntry* _objectEntry = nullptr;
    eRtcPlayback* _player = nullptr;
};
