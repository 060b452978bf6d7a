// The standalone application's entry point: what can be answered without a window is answered
// before the framework starts, so that no request for help and no missing display reaches the
// framework's window code.

#include "DisplayCheck.h"
#include "StandaloneApp.h"
#include "StandaloneCommandLine.h"

#include <iostream>

namespace
{
constexpr int noDisplayStatus = 1;
} // namespace

int main (int argc, char* argv[])
{
    using Kind = standalone::StandaloneRequest::Kind;

    switch (const auto request = standalone::readCommandLine (argc, argv); request.kind)
    {
    case Kind::help:
        std::cout << standalone::usageText();
        return 0;
    case Kind::version:
        std::cout << standalone::versionText() << std::endl;
        return 0;
    case Kind::refused:
        std::cerr << "zarv: " << request.refusal << std::endl;
        return standalone::badCommandLineStatus;
    case Kind::run:
        break;
    }

    if (const auto missing = standalone::missingDisplay(); missing.isNotEmpty())
    {
        std::cerr << "zarv: " << missing << "; zarv-render renders files through Zarv without one"
                  << std::endl;
        return noDisplayStatus;
    }

    juce::JUCEApplicationBase::createInstance = &standalone::createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
