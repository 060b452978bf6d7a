// The editor's share of a core in a real window (840 x 630 unless given), its frame timer running
// at 60 Hz, while another thread plays the generated drums through the processor in real time;
// then with the audio stopped, and then with the frame timer stopped too (what the framework's
// window costs by itself). Run under a display:
//   xvfb-run -a build/bench/face_cpu_share [seconds [WIDTHxHEIGHT]]
#include "DrumSignals.h"
#include "XErrors.h"
#include "ZarvEditor.h"
#include "ZarvPlugin.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** Plays the drums round and round, one block every block's worth of time, as a device would. */
class DrumPlayer : public juce::Thread
{
public:
    explicit DrumPlayer (ZarvProcessor& p)
        : juce::Thread ("drums"), processor (p), drums (drumsignals::pattern (sampleRate, 8.0))
    {
    }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        size_t position = 0;
        auto due = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i, position = (position + 1) % drums.size())
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, drums[position]);

            processor.processBlock (buffer, midi);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    }

private:
    ZarvProcessor& processor;
    std::vector<float> drums;
};

/** Sits over the whole editor and counts the paints that reach it: every repaint of the editor
    paints it too. */
class PaintCounter : public juce::Component
{
public:
    PaintCounter()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

/** The message thread's time and the paints over a stretch of the message loop. */
class Stretch
{
public:
    explicit Stretch (PaintCounter& c) : counter (c) {}

    void begin()
    {
        counter.paints = 0;
        messageCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        processCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        wall = juce::Time::getMillisecondCounterHiRes();
    }

    void report (const char* what) const
    {
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - wall) * 0.001;
        auto share = [seconds] (double used) { return juce::String (used / seconds * 100.0, 2) + "%"; };
        std::cout << what << ": the message thread used "
                  << share (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - messageCpu) << " of a core (the process "
                  << share (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processCpu) << "), "
                  << juce::String (counter.paints / seconds, 1) << " paints per second" << std::endl;
    }

private:
    PaintCounter& counter;
    double messageCpu = 0.0, processCpu = 0.0, wall = 0.0;
};

/** Runs the message loop as an application does, blocking between events, until stopped. */
void after (double seconds, std::function<void()> step)
{
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), std::move (step));
}
} // namespace

int main (int argc, char* argv[])
{
    const auto seconds = argc > 1 ? juce::jmax (1.0, juce::String (argv[1]).getDoubleValue()) : 10.0;
    const auto size = argc > 2 ? juce::String (argv[2]) : juce::String ("840x630");
    const auto width = juce::jlimit (56, 3360, size.upToFirstOccurrenceOf ("x", false, false).getIntValue());
    const auto height = juce::jlimit (42, 2520, size.fromFirstOccurrenceOf ("x", false, false).getIntValue());
    juce::ScopedJuceInitialiser_GUI gui;
    installXErrorHandler();

    ZarvPlugin processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    PaintCounter counter;
    editor->setSize (width, height);
    editor->addAndMakeVisible (counter);
    counter.setBounds (editor->getLocalBounds());
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    DrumPlayer player (processor);
    player.startThread (juce::Thread::Priority::highest);
    Stretch stretch (counter);
    std::cout << "window of " << width << " x " << height << std::endl;
    auto* messages = juce::MessageManager::getInstance();

    // A second of playing first: the art warmed, the level learned, the scene in motion. After the
    // drums stop, four seconds for the scene to settle: the hold falls, the leg comes down.
    after (1.0, [&] { stretch.begin(); });
    after (1.0 + seconds, [&] { stretch.report ("drums playing"), player.stopThread (2000); });
    after (5.0 + seconds, [&] { stretch.begin(); });
    after (5.0 + 2.0 * seconds, [&] { stretch.report ("audio stopped"); });
    // The framework's own idle window: the same editor with its frame timer stopped.
    after (5.5 + 2.0 * seconds,
           [&]
           {
               if (auto* zarv = dynamic_cast<ZarvEditor*> (editor.get()))
                   zarv->stopFrameTimer();

               stretch.begin();
           });
    after (5.5 + 3.0 * seconds,
           [&] { stretch.report ("frame timer stopped"), messages->stopDispatchLoop(); });
    messages->runDispatchLoop();

    editor.reset();
    processor.releaseResources();
    return 0;
}
