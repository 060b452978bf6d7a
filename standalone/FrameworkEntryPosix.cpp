/*
 * Passes the command line to the framework's main and returns its status.
 */
#include "FrameworkEntry.h"

#include <juce_events/juce_events.h>

namespace standalone
{
int enterFramework (int argc, char* argv[])
{
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
} // namespace standalone
