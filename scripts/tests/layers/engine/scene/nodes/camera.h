/*
 * Defines a camera as a node that adds no members.
 */
#pragma once

#include "engine/scene/core/node.h"

class eCamera : public eNode {};
