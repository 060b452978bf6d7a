#include "DrumSignals.h"
#include "StateBlobCheck.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

void runBlocks (ZarvProcessor& processor, const std::vector<float>& signal, int blocks)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (c, s, signal[(size_t) (b * blockSize + s) % signal.size()]);
        processor.processBlock (buffer, midi);
    }
}

/** A processor that has learned a steady -18 dB part for two seconds. */
std::unique_ptr<ZarvProcessor> learnedProcessor()
{
    auto processor = std::make_unique<ZarvProcessor>();
    processor->prepareToPlay (rate, blockSize);
    runBlocks (*processor, drumsignals::sine (rate, 1.0, 1000.0, std::sqrt (2.0 * std::pow (10.0, -1.8))), 200);
    return processor;
}

juce::MemoryBlock saveState (ZarvProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void load (ZarvProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Wraps any text the way the framework wraps XML, so hostile text reaches the processor. */
juce::MemoryBlock wrap (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

juce::String stateText (const juce::String& rootAttributes, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE " + rootAttributes + "><PARAM id=\"zarv\" value=\""
           + value + "\"/></STATE>";
}

float parameterValue (ZarvProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("zarv")->load();
}
} // namespace

TEST (SavedState, FreshProcessorSavesOnlyTheParameter)
{
    ZarvProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    runBlocks (processor, std::vector<float> (blockSize, 0.0f), 20);

    const auto block = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    EXPECT_FALSE (xml->hasAttribute ("partLevelDb"));
    EXPECT_FALSE (xml->hasAttribute ("partSeconds"));
    ASSERT_NE (xml->getChildByName ("PARAM"), nullptr);
    EXPECT_EQ (xml->getChildByName ("PARAM")->getStringAttribute ("id"), "zarv");
}

TEST (SavedState, LearnedLevelAndParameterSurviveARoundTrip)
{
    auto original = learnedProcessor();
    auto* parameter = original->parameters.getParameter ("zarv");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (62.3f));
    const auto block = saveState (*original);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto savedLevel = xml->getDoubleAttribute ("partLevelDb");
    EXPECT_NEAR (savedLevel, -18.0, 0.01);
    EXPECT_NEAR (xml->getDoubleAttribute ("partSeconds"), 2.0, 0.06);

    ZarvProcessor restored;
    restored.prepareToPlay (rate, blockSize);
    load (restored, block);
    EXPECT_FLOAT_EQ (parameterValue (restored), 62.3f);
    EXPECT_FALSE (restored.parameters.state.hasProperty ("partLevelDb"));
    EXPECT_FALSE (restored.parameters.state.hasProperty ("partSeconds"));

    runBlocks (restored, std::vector<float> (blockSize, 0.0f), 1);
    EXPECT_DOUBLE_EQ (restored.roomEngine().partLevelDb(), savedLevel);
    EXPECT_DOUBLE_EQ (restored.roomEngine().trimDb(), std::clamp (-24.0 - savedLevel, -12.0, 12.0));
    EXPECT_TRUE (isAcceptableStateBlob (block.getData(), block.getSize()));
}

TEST (SavedState, RestoreWaitsForThePrepareWhenNoBlockRuns)
{
    auto original = learnedProcessor();
    const auto block = saveState (*original);

    ZarvProcessor restored;
    load (restored, block);
    restored.prepareToPlay (rate, blockSize);
    EXPECT_NEAR (restored.roomEngine().partLevelDb(), -18.0, 0.01);
}

TEST (SavedState, AttributesThatCarryNoLevelKeepTheLearnedOne)
{
    const struct
    {
        const char* attributes;
        double expectedLevel;
    } cases[] = {
        { "", -18.0 },
        { "partSeconds=\"0\" partLevelDb=\"-40\"", -18.0 },
        { "partSeconds=\"-3\" partLevelDb=\"-40\"", -18.0 },
        { "partLevelDb=\"-40\"", -18.0 },
        { "partSeconds=\"4\"", -24.0 }, // a level without its value means the default
        { "partSeconds=\"4\" partLevelDb=\"30\"", 6.0 },
        { "partSeconds=\"4\" partLevelDb=\"-1e308\"", -80.0 },
    };

    for (const auto& c : cases)
    {
        auto processor = learnedProcessor();
        load (*processor, wrap (stateText (c.attributes, "50")));
        runBlocks (*processor, std::vector<float> (blockSize, 0.0f), 1);
        EXPECT_NEAR (processor->roomEngine().partLevelDb(), c.expectedLevel, 0.01) << c.attributes;
        EXPECT_FLOAT_EQ (parameterValue (*processor), 50.0f) << c.attributes;
    }
}

TEST (SavedState, HostileBlobsLeaveTheProcessorWorking)
{
    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    juce::String huge = stateText ("", "50");
    huge = huge.replace ("<PARAM", "<PARAM pad=\"" + juce::String::repeatedString ("x", 100000) + "\"");

    auto truncatedOwn = wrap (stateText ("partLevelDb=\"-20\" partSeconds=\"3\"", "70"));
    truncatedOwn.setSize (truncatedOwn.getSize() / 2);

    const juce::MemoryBlock blobs[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("x", 1),
        truncatedOwn,
        noise,
        wrap ("<FOREIGN><PARAM id=\"zarv\" value=\"70\"/></FOREIGN>"),
        wrap (stateText ("partLevelDb=\"nan\" partSeconds=\"nan\"", "nan")),
        wrap (stateText ("partLevelDb=\"inf\" partSeconds=\"inf\"", "inf")),
        wrap (stateText ("partLevelDb=\"-inf\" partSeconds=\"-inf\"", "-inf")),
        wrap (stateText ("partLevelDb=\"1e308\" partSeconds=\"1e308\"", "1e308")),
        wrap (stateText ("partLevelDb=\"-1e308\" partSeconds=\"-1e308\"", "-1e308")),
        wrap (huge),
        wrap (deep),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"70\"/>&#"),
        wrap ("<STATE a=\"\xe2\x82"),
        wrap ("<STATE><?x?><PARAM id=\"zarv\" value=\"70\"/><?y?></STATE>"),
        wrap ("<!DOCTYPE STATE [<!ENTITY e \"x\">]><STATE/>"),
    };

    for (size_t i = 0; i < std::size (blobs); ++i)
    {
        auto processor = learnedProcessor();
        load (*processor, blobs[i]);
        runBlocks (*processor, drumsignals::pattern (rate, 0.2), 5);

        const auto value = parameterValue (*processor);
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 100.0f) << "blob " << i << ": " << value;
        EXPECT_TRUE (std::isfinite (processor->roomEngine().outputGainDb())) << "blob " << i;
        EXPECT_TRUE (std::isfinite (processor->roomEngine().partLevelDb())) << "blob " << i;

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, blockSize))) << "blob " << i;
    }
}

TEST (SavedState, EveryStateWeWriteIsAccepted)
{
    for (float value : { 0.0f, 0.1f, 33.3f, 35.0f, 99.9f, 100.0f })
    {
        auto processor = learnedProcessor();
        auto* parameter = processor->parameters.getParameter ("zarv");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        const auto block = saveState (*processor);
        EXPECT_TRUE (isAcceptableStateBlob (block.getData(), block.getSize())) << value;

        ZarvProcessor other;
        load (other, block);
        EXPECT_FLOAT_EQ (parameterValue (other), value);
    }
}

TEST (SavedState, RestoresArrivingWhileBlocksRunNeverMixTwoStates)
{
    // Each restore carries seconds that follow from its level, so a level taken from one restore
    // and seconds from another would show.
    const auto secondsFor = [] (double levelDb) { return (levelDb + 81.0) / 10.0; };

    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 64; ++i)
    {
        const auto level = -70.0 + i;
        states.push_back (wrap (stateText ("partLevelDb=\"" + juce::String (level) + "\" partSeconds=\""
                                               + juce::String (secondsFor (level)) + "\"",
                                           "35")));
    }

    ZarvProcessor processor;
    processor.prepareToPlay (rate, 64);
    std::atomic<bool> done { false };
    std::thread restorer ([&] {
        for (int round = 0; round < 20 && ! done; ++round)
            for (const auto& state : states)
                load (processor, state);
        done = true;
    });

    juce::AudioBuffer<float> silence (2, 64);
    juce::MidiBuffer midi;
    const auto runBlock = [&] {
        silence.clear();
        processor.processBlock (silence, midi);
    };
    while (! done)
    {
        runBlock();
        const auto level = processor.roomEngine().partLevelDb();
        const auto seconds = processor.roomEngine().partSeconds();
        if (seconds > 0.0)
        {
            ASSERT_NEAR (seconds, secondsFor (level), 1e-9) << "level " << level;
        }
    }
    restorer.join();

    // The last restore is taken by the next block.
    runBlock();
    EXPECT_NEAR (processor.roomEngine().partLevelDb(), -7.0, 1e-9);
}
