/*
 * Forms the report text from the stored name when asked.
 */
#include "io/file_not_found_exception.h"

eFileNotFoundException::~eFileNotFoundException() = default;

eString eFileNotFoundException::getMessage() const {
    return eString("File not found:\r\n") + _name;
}
