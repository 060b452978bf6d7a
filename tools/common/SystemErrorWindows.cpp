#include "SystemError.h"

#include <windows.h>

namespace commandline
{
juce::String lastSystemError()
{
    const auto error = GetLastError();
    wchar_t* text = nullptr;
    const auto length = FormatMessageW (
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID (LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    // The system's texts end in a full stop and a line break, which our messages do not.
    const auto message = length > 0 ? juce::String (text, (size_t) length).trim().trimCharactersAtEnd (".")
                                    : "system error " + juce::String ((juce::int64) error);
    LocalFree (text);
    return message;
}
} // namespace commandline
