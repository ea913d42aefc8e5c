// The world box of an instance's local bounds, as zones and event boxes use
// it: the record's two bound corners through the container's world matrix,
// component-wise minimum and maximum. Only these two points are transformed,
// so a turned instance covers the axis-aligned box between them. A container
// without an instance record gives the box of its origin.
#pragma once

#include "core/snipmath.h"

class ComponentContainer;

void InstanceBox_Calc(ComponentContainer* container, V_t* min, V_t* max);
