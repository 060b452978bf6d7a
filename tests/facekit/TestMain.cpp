/*
 * Runs the GoogleTest suite with JUCE's GUI framework alive until the tests return.
 */
#include "XErrors.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    installXErrorHandler();
    juce::ScopedJuceInitialiser_GUI gui;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
