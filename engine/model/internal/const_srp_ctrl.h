// A controller that always yields one value: what a model holds for a transform without a
// controller (its local SRP) or a node alpha other than 1. Run-time only, never archived.
#pragma once

#include "engine/anim/ctrl.h"

template <class T>
class eConstCtrl final : public eCtrl<T> {
public:
    explicit eConstCtrl(const T& value) : _value(value) {}
    T evaluate(const eAnimate&) override { return _value; }
    T evaluate(float) override { return _value; }
    bool isAnimated() override { return false; }

private:
    T _value;
};
