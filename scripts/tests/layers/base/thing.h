/*
 * Offers thing() to includers without pulling in the internal header.
 */
#pragma once

int thing();
