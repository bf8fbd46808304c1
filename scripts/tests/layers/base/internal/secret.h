/*
 * Declares the function whose int result thing() passes on.
 */
#pragma once

int secret();
