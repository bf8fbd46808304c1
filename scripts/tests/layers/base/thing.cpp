/*
 * Implements thing() as a plain pass-through to secret().
 */
#include "base/thing.h"

#include "base/internal/secret.h"
#include "top/api.h" // refused

int thing() {
    return secret();
}
