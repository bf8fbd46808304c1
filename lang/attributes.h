// Attributes: editing hints attached to a property-table entry, or to a whole class in
// entry 0. They carry no behaviour of their own; the property tables own them and the
// registry's release deletes them. eDeprecatedAttribute keeps a property out of written
// object files; eHiddenAttribute hides a property or class; the range attributes give the
// editing range and step of a number.
#pragma once

#include "lang/object.h"

#include <cstdint>

class eAttribute : public eRefCounter {
    E_CLASS(eAttribute)
};

class eDeprecatedAttribute : public eAttribute {
    E_CLASS(eDeprecatedAttribute)
};

class eHiddenAttribute : public eAttribute {
    E_CLASS(eHiddenAttribute)
};

class eMinMaxStepAttribute : public eAttribute {
    E_CLASS(eMinMaxStepAttribute)
};

class eIntMinMaxStepAttribute : public eMinMaxStepAttribute {
    E_CLASS(eIntMinMaxStepAttribute)

    eIntMinMaxStepAttribute() noexcept = default;
    eIntMinMaxStepAttribute(std::int32_t min, std::int32_t max, std::int32_t step) noexcept
        : min(min), max(max), step(step) {}

    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t step = 0;
};

class eFloatMinMaxStepAttribute : public eMinMaxStepAttribute {
    E_CLASS(eFloatMinMaxStepAttribute)

    eFloatMinMaxStepAttribute() noexcept = default;
    eFloatMinMaxStepAttribute(float min, float max, float step) noexcept : min(min), max(max), step(step) {}

    float min = 0.0f;
    float max = 0.0f;
    float step = 0.0f;
};
