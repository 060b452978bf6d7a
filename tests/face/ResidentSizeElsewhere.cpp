/*
 * Answers 0, which the header defines as a size not known.
 */
#include "ResidentSize.h"

std::int64_t residentBytes()
{
    return 0;
}
