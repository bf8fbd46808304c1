/*
 * Defines an empty node class, the base of eCamera.
 */
#pragma once

class eNode {};
