#include "ParentConsole.h"

namespace standalone
{
// A program started from a terminal writes to it already.
void useParentConsole() {}
} // namespace standalone
