#include "ArtStore.h"
#include "DrumSignals.h"
#include "SavedStates.h"
#include "ZarvEditor.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maximumBlock = 512;

using savedstates::saveOf;

/** Real saved states: drums played at several positions, so each carries a learned level. */
std::vector<juce::MemoryBlock> savedStates()
{
    const auto drums = drumsignals::pattern (sampleRate, 1.0);
    std::vector<juce::MemoryBlock> states;

    for (const float position : { 0.0f, 35.0f, 60.0f, 100.0f })
    {
        ZarvProcessor processor;
        auto* parameter = processor.parameters.getParameter ("zarv");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (position));
        processor.prepareToPlay (sampleRate, maximumBlock);

        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;

        for (size_t start = 0; start + maximumBlock <= drums.size(); start += maximumBlock)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, drums.data() + start, maximumBlock);

            processor.processBlock (buffer, midi);
        }

        states.push_back (saveOf (processor));
    }

    return states;
}

/** What a host does around an open editor: an audio thread playing drums in blocks of changing
    size with automation on the parameter, and a session thread restoring and saving states. */
class BusyHost
{
public:
    explicit BusyHost (ZarvProcessor& processorToDrive) : processor (processorToDrive), states (savedStates())
    {
        processor.prepareToPlay (sampleRate, maximumBlock);
        audio = std::thread ([this] { playAudio(); });
        session = std::thread ([this] { restoreStates(); });
    }

    ~BusyHost()
    {
        stop = true;
        audio.join();
        session.join();
    }

    int blocksPlayed() const noexcept { return blocks.load(); }
    int statesRestored() const noexcept { return restores.load(); }

private:
    void playAudio()
    {
        const auto drums = drumsignals::pattern (sampleRate, 2.0);
        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;
        juce::Random random (12);
        auto* parameter = processor.parameters.getParameter ("zarv");
        size_t position = 0;

        while (! stop)
        {
            const auto size = 1 + random.nextInt (maximumBlock);
            buffer.setSize (2, size, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (channel, i, drums[(position + (size_t) i) % drums.size()]);

            position += (size_t) size;

            if (blocks.load() % 4 == 0)
                parameter->setValueNotifyingHost (random.nextFloat());

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    }

    void restoreStates()
    {
        const char garbage[] = "not a state";
        size_t next = 0;

        while (! stop)
        {
            const auto& state = states[next++ % states.size()];
            processor.setStateInformation (state.getData(), (int) state.getSize());

            if (next % 5 == 0)
                processor.setStateInformation (garbage, (int) sizeof (garbage));

            saveOf (processor);
            restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    ZarvProcessor& processor;
    const std::vector<juce::MemoryBlock> states;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> restores { 0 };
    std::thread audio;
    std::thread session;
};

std::unique_ptr<ZarvEditor> openEditor (ZarvProcessor& processor)
{
    auto editor = std::make_unique<ZarvEditor> (processor);
    editor->setSize (560, 420);
    editor->setVisible (true);
    return editor;
}

/** A paint at this pixel scale; the first one of a density starts the editor decoding its
    pictures in the background. */
void paintAt (juce::Component& editor, float pixelScale)
{
    editor.createComponentSnapshot (editor.getLocalBounds(), true, pixelScale);
}

void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The result calls of decoding jobs and the frame timer's ticks both go through the message
// queue; a few milliseconds of it after a close delivers whatever was still on its way.
constexpr int settleMs = 30;

/** 200, or ZARV_LIFETIME_CYCLES: under the thread sanitizer a cycle costs a hundred times more. */
int openCloseCycles()
{
    const auto* text = std::getenv ("ZARV_LIFETIME_CYCLES");
    const auto cycles = text != nullptr ? std::atoi (text) : 0;
    return cycles > 0 ? cycles : 200;
}
} // namespace

TEST (EditorLifetime, OpensAndClosesAgainAndAgainWhileTheHostPlaysAndRestores)
{
    ZarvProcessor processor;
    BusyHost host (processor);
    const auto cycles = openCloseCycles();

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto editor = openEditor (processor);

        // Some editors get a real window, as in a host.
        if (cycle % 8 == 0)
            editor->addToDesktop (0);

        // Alternate densities so that warmings are started, replaced and cut short.
        paintAt (*editor, cycle % 3 == 0 ? 2.0f : 1.0f);
        dispatchFor (cycle % 4 == 0 ? 20 : 2);
        paintAt (*editor, 1.0f);
    }

    dispatchFor (settleMs);
    EXPECT_GT (host.blocksPlayed(), cycles);
    EXPECT_GT (host.statesRestored(), 20);
}

TEST (EditorLifetime, ClosesWithDecodingJobsStillQueued)
{
    ZarvProcessor processor;

    for (const float pixelScale : { 1.0f, 2.0f, 3.0f })
    {
        auto editor = openEditor (processor);
        const std::weak_ptr<facekit::ArtStoreCache> cache = facekit::ArtStoreCache::shared();
        // The paint queues one decoding job per picture of its density; the editor goes at once.
        paintAt (*editor, pixelScale);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        // The destructor waits for at most the picture being decoded, never for the whole queue.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 4500.0);
        // No job keeps the cache alive after its editor.
        EXPECT_TRUE (cache.expired());

        // Results already posted to the message thread find no editor.
        dispatchFor (settleMs);
    }
}

TEST (EditorLifetime, TwoEditorsShareTheArtCacheUntilTheLastCloses)
{
    ZarvProcessor first;
    ZarvProcessor second;
    std::weak_ptr<facekit::ArtStoreCache> cache;

    {
        auto one = openEditor (first);
        auto two = openEditor (second);
        auto three = openEditor (first);
        ASSERT_NE (one->getKitArt().store, nullptr);
        EXPECT_EQ (one->getKitArt().store, two->getKitArt().store);
        EXPECT_EQ (one->getKitArt().store, three->getKitArt().store);
        cache = facekit::ArtStoreCache::shared();

        // Pictures decoded through one editor are drawn by the others after it has gone.
        paintAt (*one, 2.0f);
        paintAt (*two, 1.0f);
        dispatchFor (settleMs);
        one.reset();
        paintAt (*two, 2.0f);
        paintAt (*three, 3.0f);
        dispatchFor (settleMs);
        two.reset();
        EXPECT_FALSE (cache.expired());
        paintAt (*three, 2.0f);
    }

    dispatchFor (settleMs);
    EXPECT_TRUE (cache.expired()) << "the last editor to close frees the art cache";
}
