#include "SettingsFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// A finding is a crash, so that the fuzzer keeps the input.
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** Reads any bytes as a settings file. Settings taken must be safe for the framework, which parses
    values as XML as its standalone wrapper parses the device set-up (a recursion too deep for the
    stack is the sanitizer's finding). Settings taken, written back, are taken again with the same
    values, and writing those gives the same document. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto checked = standalone::checkSettings (std::string (reinterpret_cast<const char*> (data), size));
    if (checked.fault.isNotEmpty())
    {
        require (checked.values.size() == 0);
        return 0;
    }

    // A text with few '<' is handed over as it stands: the framework's parser cannot nest deeper
    // than the '<' it reads (and asserts, where assertions are live, on any name it cannot hold).
    // One with more is handed over in the framework's own writing of what was checked.
    for (const auto& value : checked.values.getAllValues())
        if (value.length() - value.removeCharacters ("<").length() > standalone::maxSettingsDepth)
            require (juce::parseXML (value) != nullptr);

    const auto written = standalone::settingsText (checked.values);
    const auto again = standalone::checkSettings (written);
    require (again.fault.isEmpty());
    require (standalone::settingsText (again.values) == written);
    return 0;
}
