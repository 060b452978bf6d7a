#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor's parameter tree runs timers and messages, so the framework is initialised
// around the whole run (no display is needed for that).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
