/*
 * Opens and closes the editor 50 times on the test's thread while a second thread plays audio and
 * moves the parameter. Each round paints the editor, then dispatches messages until its scene is
 * active and its warm cache has pictures, and destroys it with the audio still running.
 */
#include "FaceFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Plays noise through the processor and moves its parameter from its own thread, as a host's
    audio and automation would. */
class HostThread
{
public:
    explicit HostThread (ZarvProcessor& processorToPlay) : processor (processorToPlay)
    {
        processor.prepareToPlay (48000.0, 256);
        // Starts only after prepareToPlay, since run calls processBlock at once.
        worker = std::thread ([this] { run(); });
    }

    ~HostThread()
    {
        stop = true;
        // Without the join, destroying a running std::thread would terminate the program.
        worker.join();
    }

    int blocksPlayed() const noexcept { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        auto* parameter = processor.parameters.getParameter ("zarv");

        while (! stop)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

            processor.processBlock (buffer, midi);

            // fetch_add returns the count before adding, so the parameter moves after blocks 0, 8,
            // 16 and so on.
            if (blocks.fetch_add (1) % 8 == 0)
                parameter->setValueNotifyingHost (random.nextFloat());
        }
    }

    ZarvProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread worker;
};
} // namespace

TEST (Lifetime, OpeningAndClosingWhileTheHostPlays)
{
    ZarvPlugin processor;
    // Declared after the processor, so it is destroyed first and its thread has ended before the
    // processor goes.
    HostThread host (processor);

    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<ZarvEditor*> (editor.get()), nullptr);
        editor->setVisible (true);
        const auto pixelScale = i % 2 == 0 ? 1.0f : 2.0f;
        editor->createComponentSnapshot (editor->getLocalBounds(), true, pixelScale);

        // Frames, the host's audio and decoded pictures arrive while it is open.
        auto& zarv = static_cast<ZarvEditor&> (*editor);
        EXPECT_TRUE (
            dispatchUntil ([&] { return zarv.getScene()->isActive() && ! zarv.getWarmCache().empty(); }));
        EXPECT_EQ (zarv.getWarmedDensity(), facekit::ArtSet::densityForScale (zarv.uiScale() * pixelScale));
    }

    // Lets messages left by the last editor run after it is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_GT (host.blocksPlayed(), 50);
}
