/*
 * Reads errno when called, so call it straight after the failure.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace commandline
{
juce::String lastSystemError()
{
    return juce::String (std::strerror (errno));
}
} // namespace commandline
