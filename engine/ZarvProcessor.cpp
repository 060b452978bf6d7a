#include "ZarvProcessor.h"

#include "SavedStateReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace
{
const juce::Identifier partLevelAttribute { savedstatenames::partLevelDb };
const juce::Identifier partSecondsAttribute { savedstatenames::partSeconds };

// The shortest text that reads back as the same double, so a saved level restores exactly.
juce::String exactDecimal (double value)
{
    char text[32];
    const auto result = std::to_chars (std::begin (text), std::end (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}
} // namespace

ZarvProcessor::ZarvProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, savedstatenames::state, createParameterLayout())
{
    setLatencySamples (latencySamples);
}

juce::AudioProcessorValueTreeState::ParameterLayout ZarvProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { controlParameterId, 1 }, "Zarv",
        juce::NormalisableRange<float> ((float) lowestPosition, (float) highestPosition, 0.1f, 1.0f),
        (float) defaultPosition,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float value, int) { return juce::String (value, 0); })));
    return layout;
}

void ZarvProcessor::prepareToPlay (double sampleRate, int)
{
    bandAnalyser.prepare (sampleRate);
    const auto outputs = getTotalNumOutputChannels();
    engine.prepare (sampleRate, outputs < 2 ? 1 : outputs);
    engine.setControlTarget (positionInForce.get());
    heardSound = false;
    takePendingRestore();
    setLatencySamples (latencySamples);
}

bool ZarvProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void ZarvProcessor::clearSurplusChannels (juce::AudioBuffer<float>& buffer)
{
    const auto limit = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto channel = getTotalNumInputChannels(); channel < limit; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

ZarvProcessor::PositionInForce::PositionInForce (juce::AudioProcessorValueTreeState& parametersToFollow)
    : parameters (parametersToFollow), raw (*parameters.getRawParameterValue (controlParameterId)),
      lastNumber (raw.load())
{
    parameters.addParameterListener (controlParameterId, this);
}

ZarvProcessor::PositionInForce::~PositionInForce()
{
    parameters.removeParameterListener (controlParameterId, this);
}

float ZarvProcessor::PositionInForce::get() const noexcept
{
    const auto value = raw.load();
    return std::isfinite (value) ? value : lastNumber.load();
}

void ZarvProcessor::PositionInForce::parameterChanged (const juce::String&, float newValue)
{
    if (std::isfinite (newValue))
        lastNumber.store (newValue);
}

void ZarvProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // At a rate the engine cannot run, the host hears its input delayed, as when bypassed.
    if (! engine.processes())
    {
        processBlockBypassed (buffer, midi);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    clearSurplusChannels (buffer);

    const auto n = buffer.getNumSamples();
    const auto ch = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());

    takePendingRestore();
    const auto control = (double) positionInForce.get();
    if (! heardSound)
        takeSettingAtOnce (control); // before the ring takes this block: a reset empties it

    auto* const* channels = ch > 0 ? buffer.getArrayOfWritePointers() : nullptr;
    engine.feedBypassRing (channels, ch, n);
    const auto peaks = bandAnalyser.process (channels, ch, n);
    processFromFirstSound (control, channels, ch, n);

    publishLevel();

    publishBlock (engine.blockReductionDb(), peaks.low, peaks.mid, peaks.high);
}

namespace
{
int firstSoundingSample (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int s = 0; s < numSamples; ++s)
        for (int c = 0; c < numChannels; ++c)
            if (channels[c][s] != 0.0f)
                return s;
    return numSamples;
}
} // namespace

void ZarvProcessor::takeSettingAtOnce (double control) noexcept
{
    // Until the first sound the engine is as right after a prepare, where a setting is taken
    // at once, with no glide.
    if (engine.position() != clampedPosition (control))
    {
        engine.reset();
        engine.setControlTarget (control);
    }
}

void ZarvProcessor::processFromFirstSound (double control, float* const* channels, int numChannels,
                                           int numSamples) noexcept
{
    // Zeros into a freshly prepared engine come out as zeros and change nothing but where its
    // periodic measurements fall (the level's 50 ms blocks, the loudness updates), which then
    // moves every level it learns. Hosts run a plug-in on silence for as long as they like before
    // the audio (a stopped transport, a pre-roll), so the engine starts on the first sound: the
    // same audio then gives the same samples whatever ran before it.
    engine.setControlTarget (control);
    if (heardSound)
    {
        engine.process (channels, numChannels, numSamples);
        return;
    }

    const auto first =
        channels != nullptr ? firstSoundingSample (channels, numChannels, numSamples) : numSamples;
    if (first == numSamples)
        return;

    heardSound = true;
    const auto processed = std::min (numChannels, RoomEngine::maxChannels);
    float* fromFirst[RoomEngine::maxChannels] {};
    for (int c = 0; c < processed; ++c)
        fromFirst[c] = channels[c] + first;
    engine.process (fromFirst, processed, numSamples - first);
}

void ZarvProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearSurplusChannels (buffer);

    const auto ch = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    if (ch > 0)
        engine.passThroughDelayed (buffer.getArrayOfWritePointers(), ch, buffer.getNumSamples());

    publishBypassedBlock();
}

void ZarvProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy says what plays: a host's NaN would be saved as "nan", which no load accepts.
    const auto state = parameters.copyState();
    state.getChildWithProperty (savedstatenames::parameterId, controlParameterId)
        .setProperty (savedstatenames::parameterValue, positionInForce.get(), nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    const auto level = levelToSave();
    if (level.seconds > 0.0)
    {
        xml->setAttribute (partLevelAttribute, exactDecimal (level.levelDb));
        xml->setAttribute (partSecondsAttribute, exactDecimal (level.seconds));
    }
    copyXmlToBinary (*xml, destData);
}

LevelHandOff::Level ZarvProcessor::levelToSave() const noexcept
{
    // A restore that no block has taken yet is what the next block will use, so a host that
    // saves right after loading (or re-creates the plug-in) must get it back, not the old level.
    if (restoredLevel.sequence() != takenRestore.load())
    {
        const auto pending = restoredLevel.read();
        return { std::clamp (pending.levelDb, PartLevelLearner::minLevelDb, PartLevelLearner::maxLevelDb),
                 std::min (pending.seconds, PartLevelLearner::maxSeconds) };
    }
    return learnedLevel.read();
}

void ZarvProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto saved = readSavedState (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0);
    if (! saved.has_value())
        return;

    const auto seconds = saved->partSeconds.value_or (0.0);
    if (PartLevelLearner::usableSeconds (seconds))
    {
        restoredLevel.write ({ saved->partLevelDb.value_or (PartLevelLearner::defaultLevelDb), seconds });
        restorePending.store (true);
    }

    // The tree is built from the checked numbers; the blob's text never reaches the framework.
    // It holds the value the parameter takes (on its 0.1 grid, as a float), so that the next save
    // says what is in force, whatever the parameter stood at before.
    auto* const control = parameters.getParameter (controlParameterId);
    const auto inForce =
        control->convertFrom0to1 (control->convertTo0to1 ((float) clampedPosition (saved->parameterValue)));
    juce::ValueTree parameter (savedstatenames::parameter);
    parameter.setProperty (savedstatenames::parameterId, controlParameterId, nullptr);
    parameter.setProperty (savedstatenames::parameterValue, inForce, nullptr);
    juce::ValueTree tree (parameters.state.getType());
    tree.appendChild (parameter, nullptr);
    parameters.replaceState (tree);
}

void ZarvProcessor::takePendingRestore() noexcept
{
    if (! restorePending.exchange (false))
        return;

    // A restore being written right now raises the flag again when it is complete.
    std::uint32_t sequence = 0;
    const auto level = restoredLevel.tryRead (&sequence);
    if (! level)
        return;

    engine.restorePartLevel (level->levelDb, level->seconds);
    publishLevel();
    takenRestore.store (sequence);
}

void ZarvProcessor::publishLevel() noexcept
{
    learnedLevel.write ({ engine.partLevelDb(), engine.partSeconds() });
}
