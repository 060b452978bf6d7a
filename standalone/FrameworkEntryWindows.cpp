#include "FrameworkEntry.h"

#include <juce_events/juce_events.h>

namespace standalone
{
// The framework reads the process's own command line here, as its Windows entry always does.
int enterFramework (int, char*[])
{
    return juce::JUCEApplicationBase::main();
}
} // namespace standalone
