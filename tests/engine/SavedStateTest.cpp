/*
 * Checks how a ZarvProcessor saves and restores its state: one parameter value plus the level the
 * engine has learned and the seconds behind it. The tests build text, wrap it in the framework's
 * binary form and hand it to load, then compare what readSavedState, saveOf, the parameter and the
 * engine say. The parameter changes as soon as a state is loaded, while the engine takes the level
 * with the next block or prepare, so many tests run one silent block before they read the engine.
 * A save made before that block must already report the restored level. Refused states must change
 * nothing at all.
 */
#include "DrumSignals.h"
#include "SavedStateReader.h"
#include "SavedStates.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>

namespace
{
using savedstates::load;
using savedstates::saveOf;

constexpr double rate = 48000.0;
#if JUCE_DEBUG
// Lets the NaN test skip itself where the framework's own assertions would halt the run. It is a
// constant rather than an #if around the test, so the test still compiles in both builds.
constexpr bool frameworkAssertionsLive = true;
#else
constexpr bool frameworkAssertionsLive = false;
#endif
// At 48000 Hz a block of 480 samples lasts 10 ms, so 100 blocks are one second and five blocks
// fill one 50 ms measuring window. The block counts in the tests rest on this.
constexpr int blockSize = 480;

// Plays the signal in a loop on both channels and throws the output away. The index wraps at the
// signal's end, so one block of zeros serves for any length of silence, and the signal must not be
// empty. Reading starts again at sample 0 on each call, so two calls in a row do not continue a
// tone's phase.
void runBlocks (ZarvProcessor& processor, const std::vector<float>& signal, int blocks)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // A new buffer per block, because processBlock works in place and would otherwise feed its
        // output back in.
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
    // Must be prepared before any block runs. The tone's amplitude is the square root of twice the
    // mean square: -18 dB is a mean square of 10^-1.8, about 0.0158, which gives a peak of about
    // 0.178.
    auto processor = std::make_unique<ZarvProcessor>();
    processor->prepareToPlay (rate, blockSize);
    // Started at its crest: the engine starts on the first sample that is not zero, and the 200
    // blocks are then exactly 40 of its measuring blocks, none left open.
    auto tone = drumsignals::sine (rate, 1.0, 1000.0, std::sqrt (2.0 * std::pow (10.0, -1.8)));
    // A 1000 Hz cycle is 48 samples long at this rate, so rotating by a quarter of it, 12 samples,
    // brings the crest to the front. The tone holds whole cycles, so it still loops without a
    // jump.
    std::rotate (tone.begin(), tone.begin() + (std::ptrdiff_t) (rate / 1000.0 / 4.0), tone.end());
    runBlocks (*processor, tone, 200);
    return processor;
}

/** Wraps any bytes the way the framework wraps XML's text, so hostile text (even text that is not
    UTF-8) reaches the processor. */
juce::MemoryBlock wrapBytes (std::string_view bytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The header is two 4-byte integers, a marker and the text's length in bytes, and the text is
    // followed by one zero byte that the length leaves out. The length comes from the view and not
    // from a search for a terminator, so zero bytes inside the text are carried along.
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return block;
}

// For text that a juce::String can hold. Bytes that are not whole UTF-8, or that contain a zero,
// have to go through wrapBytes directly.
juce::MemoryBlock wrap (const juce::String& text)
{
    return wrapBytes ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

// Both arguments are pasted in without escaping, so a test can put duplicate attributes, bad
// references or non-numbers exactly where it wants them. With no root attributes the root reads
// "<STATE >", which the reader has to accept.
juce::String stateText (const juce::String& rootAttributes, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE " + rootAttributes +
           "><PARAM id=\"zarv\" value=\"" + value + "\"/></STATE>";
}

// Reads the parameter in its own 0 to 100 units, not the 0 to 1 range that setValueNotifyingHost
// takes. It follows a load at once, without a block.
float parameterValue (ZarvProcessor& processor)
{
    return processor.parameters.getRawParameterValue (controlParameterId)->load();
}

/** Elements a newer version might write inside the root, `levels` deep around the innermost. */
juce::String nested (int levels, const juce::String& innermost = {})
{
    // With two levels and "<Z/>" inside, this gives <LAYER depth="0"><LAYER
    // depth="1"><Z/></LAYER></LAYER>. An innermost element therefore adds one more level to the
    // count passed in, which the tests at the nesting limit depend on.
    juce::String opening, closing;
    for (int level = 0; level < levels; ++level)
    {
        opening << "<LAYER depth=\"" << level << "\">";
        closing = "</LAYER>" + closing;
    }
    return opening + innermost + closing;
}
} // namespace

// Twenty silent blocks are 200 ms, enough for several measuring windows to pass. Silence teaches
// nothing, so both level attributes must be absent rather than written as zero or as the default.
TEST (SavedState, FreshProcessorSavesOnlyTheParameter)
{
    ZarvProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    runBlocks (processor, std::vector<float> (blockSize, 0.0f), 20);

    const auto block = saveOf (processor);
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
    auto* parameter = original->parameters.getParameter (controlParameterId);
    // The parameter's setter takes a normalised value, hence the conversion from 62.3.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (62.3f));
    const auto block = saveOf (*original);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    // Kept as read from the saved text, so the restored engine can be compared with exactly this
    // number and not with the approximate -18.
    const auto savedLevel = xml->getDoubleAttribute ("partLevelDb");
    EXPECT_NEAR (savedLevel, -18.0, 0.01);
    // The tolerance is a little more than one 50 ms window, so a single window more or less does
    // not fail the test.
    EXPECT_NEAR (xml->getDoubleAttribute ("partSeconds"), 2.0, 0.06);

    ZarvProcessor restored;
    restored.prepareToPlay (rate, blockSize);
    load (restored, block);
    EXPECT_FLOAT_EQ (parameterValue (restored), 62.3f);
    // The learned figures must not stay behind as properties of the parameter tree, where they
    // would be a second copy beside the engine's own.
    EXPECT_FALSE (restored.parameters.state.hasProperty ("partLevelDb"));
    EXPECT_FALSE (restored.parameters.state.hasProperty ("partSeconds"));

    // The engine takes a restored level when it next runs a block. Silence is used because it adds
    // nothing to what was learned.
    runBlocks (restored, std::vector<float> (blockSize, 0.0f), 1);
    EXPECT_DOUBLE_EQ (restored.roomEngine().partLevelDb(), savedLevel);
    // The trim brings the part to -24 dB within 12 dB either way. For a part at -18 dB that is -24
    // + 18 = -6 dB, well inside the limits.
    EXPECT_DOUBLE_EQ (restored.roomEngine().trimDb(), std::clamp (-24.0 - savedLevel, -12.0, 12.0));
    EXPECT_TRUE (readSavedState (block.getData(), block.getSize()).has_value());
}

TEST (SavedState, RestoreWaitsForThePrepareWhenNoBlockRuns)
{
    auto original = learnedProcessor();
    const auto block = saveOf (*original);

    ZarvProcessor restored;
    load (restored, block);
    // Here the load comes before the prepare and no block follows, so the prepare itself has to
    // hand the waiting level to the engine and must not reset it.
    restored.prepareToPlay (rate, blockSize);
    EXPECT_NEAR (restored.roomEngine().partLevelDb(), -18.0, 0.01);
}

// Each case starts from a learned -18 dB so that the outcomes can be told apart: -18 means the
// attributes were ignored, -24 is the default, and -80 and 6 are the ends of the range. Seconds
// decide first: unless they are above zero, the level beside them is ignored.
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
        { "partSeconds=\"1e-320\" partLevelDb=\"-40\"", -18.0 }, // subnormal: 0 to the audio thread
        { "partLevelDb=\"-40\"", -18.0 },
        { "partSeconds=\"4\"", -24.0 }, // a level without its value means the default
        { "partSeconds=\"4\" partLevelDb=\"30\"", 6.0 },
        { "partSeconds=\"4\" partLevelDb=\"-1e308\"", -80.0 },
        { "partSeconds=\"1e308\" partLevelDb=\"1e308\"", 6.0 },
    };

    for (const auto& c : cases)
    {
        auto processor = learnedProcessor();
        load (*processor, wrap (stateText (c.attributes, "50")));
        // Gives the engine the block it needs to take the restored level, if there is one to take.
        runBlocks (*processor, std::vector<float> (blockSize, 0.0f), 1);
        EXPECT_NEAR (processor->roomEngine().partLevelDb(), c.expectedLevel, 0.01) << c.attributes;
        // The state as a whole is still accepted, so the parameter moves to 50 even where the
        // level attributes were ignored.
        EXPECT_FLOAT_EQ (parameterValue (*processor), 50.0f) << c.attributes;
    }
}

// A refused state is all or nothing: a blob with a good parameter and a bad level may not move the
// parameter, nor the other way round. This is checked on the reader alone, on the save right after
// the load, and on the engine after one more block.
TEST (SavedState, RefusedBlobsLeaveTheParameterAndTheLearnedLevelExactlyAsTheyWere)
{
    // A fixed seed gives the same noise on each run, so a failing blob number can be reproduced.
    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    // A hundred thousand elements opened and none closed, far past the nesting limit.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    // Apart from its length this state has an accepted form, since an extra attribute on the
    // parameter is normally skipped. The padding of 100000 characters is what gets it refused.
    juce::String huge = stateText ("", "50");
    huge = huge.replace ("<PARAM", "<PARAM pad=\"" + juce::String::repeatedString ("x", 100000) + "\"");

    const auto own = wrap (stateText ("partLevelDb=\"-20\" partSeconds=\"3\"", "70"));
    // Cutting the block leaves the header as it was, so its length field promises more text than
    // is there. The 8 byte version below keeps the header and no text.
    auto truncatedOwn = own;
    truncatedOwn.setSize (truncatedOwn.getSize() / 2);
    auto headerOnly = own;
    headerOnly.setSize (8);

    // Three hundred nines, an "e" and three hundred more nines: both the digits and the exponent
    // are too long for ordinary number types.
    const auto longNumber =
        juce::String::repeatedString ("9", 300) + "e" + juce::String::repeatedString ("9", 300);

    // An array and not a pointer, so that sizeof covers the bytes after the embedded zero. One is
    // taken off where it is used, to drop the literal's own terminator.
    constexpr char withZeroByte[] = "<STATE note=\"a\0b\"><PARAM id=\"zarv\" value=\"60\"/></STATE>";

    // A failure reports the index in this list, counted from 0 for the empty block. Many entries
    // differ from an accepted state in one detail. The nesting entries sit one level past the
    // limit: the next test accepts deepestSavedStateNesting - 1 elements inside the root, while
    // the same number around a further "<Z/>" is refused here.
    const juce::MemoryBlock blobs[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("x", 1),
        truncatedOwn,
        headerOnly,
        noise,
        wrap ("<FOREIGN><PARAM id=\"zarv\" value=\"70\"/></FOREIGN>"),
        // Another element with the parameter's id is not the parameter.
        wrap ("<STATE><X id=\"zarv\" value=\"nan\"/></STATE>"),
        // Numbers that overflow the framework's parser.
        wrap (stateText ("", "1e9999999999")),
        wrap (stateText ("partLevelDb=\"-20\" partSeconds=\"" + longNumber + "\"", "60")),
        wrap (stateText ("partLevelDb=\"nan\" partSeconds=\"nan\"", "nan")),
        wrap (stateText ("partLevelDb=\"inf\" partSeconds=\"inf\"", "inf")),
        wrap (stateText ("partLevelDb=\"-inf\" partSeconds=\"-inf\"", "-inf")),
        wrap (stateText ("", "nan")),
        wrap (stateText ("", "0x10")),
        wrap (stateText ("", "+5")),
        wrap (stateText ("", "5.")),
        wrap (stateText ("", " 5")),
        wrap (stateText ("", "")),
        wrap (stateText ("partSeconds=\"3\" partSeconds=\"4\"", "60")),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\" value=\"70\"/></STATE>"),
        wrap ("<STATE><PARAM id=\"other\" value=\"60\"/></STATE>"),
        wrap ("<STATE><PARAM value=\"60\"/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\"/></STATE>"),
        wrap ("<STATE><PARAM id='zarv' value='60'/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><PARAM id=\"zarv\" value=\"70\"/></STATE>"),
        wrap ("<STATE/>"),
        wrap ("<STATE></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/></STATE><STATE/>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/></STATE>trailing"),
        wrap ("<STATEX><PARAM id=\"zarv\" value=\"60\"/></STATEX>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"6&#48;\"/></STATE>"),
        wrap ("<?xml version=\"1.1\"?><STATE><PARAM id=\"zarv\" value=\"60\"/></STATE>"),
        wrap (huge),
        wrap (deep),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"70\"/>&#"),
        wrapBytes ("<STATE a=\"\xe2\x82"), // UTF-8 cut short inside a character
        wrap ("<STATE><?x?><PARAM id=\"zarv\" value=\"70\"/><?y?></STATE>"),
        wrap ("<!DOCTYPE STATE [<!ENTITY e \"x\">]><STATE/>"),
        // What a newer version may add is skipped only when it is well-formed, and never excuses
        // a known value that is not.
        wrap (stateText ("partSeconds=\"3\" note=\"a<b\"", "60")),
        wrap (stateText ("note=\"&bogus;\"", "60")),
        wrap (stateText ("note=\"&amp\"", "60")),
        wrap (stateText ("note=\"&#;\"", "60")),
        wrap (stateText ("note=\"&#x;\"", "60")),
        wrap (stateText ("note=\"&#12345678;\"", "60")),
        wrapBytes ({ withZeroByte, sizeof (withZeroByte) - 1 }),
        wrap (stateText ("note=\"a\x01b\"", "60")),
        wrap (stateText ("1note=\"x\"", "60")),
        wrap (stateText ("note=x", "60")),
        wrap ("<STATE version=\"2\"><PARAM id=\"zarv\" value=\"nan\" curve=\"2\"/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" curve=\"2\"/><PARAM id=\"drive\" value=\"60\"/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X/><PARAM id=\"zarv\" value=\"60\"/></STATE>"),
        wrap (
            "<STATE><PARAM id=\"drive\" value=\"1\" value=\"2\"/><PARAM id=\"zarv\" value=\"60\"/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X></Y></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X></XY></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><1X/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/>< X/></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><NOTE>kick & snare</NOTE></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><NOTE>a < b</NOTE></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><!-- a comment --></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X><![CDATA[x]]></X></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X><?pi?></X></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/>" + nested (deepestSavedStateNesting) + "</STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/>" + nested (deepestSavedStateNesting - 1, "<Z/>") +
              "</STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><></></STATE>"),
        wrap ("<STATE><PARAM id=\"zarv\" value=\"60\"/><X></ X></STATE>"),
    };

    // Learned once and loaded into a fresh processor for each blob, which spares the two seconds
    // of tone per blob and keeps one blob's effects out of the next check.
    const auto learned = saveOf (*learnedProcessor());
    for (size_t i = 0; i < std::size (blobs); ++i)
    {
        EXPECT_FALSE (readSavedState (blobs[i].getData(), blobs[i].getSize()).has_value()) << "blob " << i;

        auto processor = std::make_unique<ZarvProcessor>();
        processor->prepareToPlay (rate, blockSize);
        load (*processor, learned);
        // Lets the engine take the learned level before it is noted below, so that a later change
        // can come only from the blob.
        runBlocks (*processor, std::vector<float> (blockSize, 0.0f), 1);
        auto* parameter = processor->parameters.getParameter (controlParameterId);
        // 62.3 is a value that none of the blobs carries, so a blob that was partly applied would
        // show.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (62.3f));
        const auto valueBefore = parameterValue (*processor);
        const auto levelBefore = processor->roomEngine().partLevelDb();
        const auto secondsBefore = processor->roomEngine().partSeconds();
        const auto savedBefore = saveOf (*processor);

        load (*processor, blobs[i]);
        // Saved before any block runs, to catch a level that was accepted and is still waiting for
        // the engine. The block after it catches one that the engine takes up.
        EXPECT_EQ (saveOf (*processor), savedBefore) << "blob " << i;
        runBlocks (*processor, std::vector<float> (blockSize, 0.0f), 1);

        EXPECT_EQ (parameterValue (*processor), valueBefore) << "blob " << i;
        EXPECT_EQ (processor->roomEngine().partLevelDb(), levelBefore) << "blob " << i;
        EXPECT_EQ (processor->roomEngine().partSeconds(), secondsBefore) << "blob " << i;
    }
}

TEST (SavedState, AStateFromANewerVersionRestoresWhatThisVersionKnows)
{
    // Each says what the reference says, with what a newer version might add; loaded, it must
    // play and save exactly as the reference does.
    const auto reference = stateText ("partLevelDb=\"-20\" partSeconds=\"3\"", "60");
    // Puts the given elements inside a root with the reference's level and seconds, so these cases
    // differ from the reference only in what the root contains.
    const auto withState = [] (const juce::String& inside)
    { return "<STATE partLevelDb=\"-20\" partSeconds=\"3\">" + inside + "</STATE>"; };
    const juce::String ours = "<PARAM id=\"zarv\" value=\"60\"/>";
    // Additions must be skipped without touching the known values, wherever they stand: before or
    // after the parameter, inside it or on the root. The size that a binary property claims for
    // itself must not matter either, as the case with 2000000000 shows.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "an attribute on the root",
          stateText ("partLevelDb=\"-20\" version=\"2\" partSeconds=\"3\"", "60") },
        { "an attribute on our parameter", withState ("<PARAM id=\"zarv\" curve=\"2\" value=\"60\"/>") },
        { "another parameter before ours", withState ("<PARAM id=\"drive\" value=\"0.5\"/>" + ours) },
        { "another parameter after ours, not a number",
          withState (ours + "<PARAM id=\"mode\" value=\"warm\"/>") },
        { "a parameter element without an id", withState (ours + "<PARAM value=\"7\"/>") },
        { "an element of another name with our id", withState (ours + "<X id=\"zarv\" value=\"nan\"/>") },
        { "an element with children and references",
          withState ("<LEARNER window=\"0.05\"><BAND edge=\"&lt;120&gt;\" note=\"a &amp; "
                     "b&#10;&#x41;&quot;&apos;\"/>"
                     "</LEARNER>" +
                     ours) },
        { "an element holding text", withState (ours + "<NOTE>kick &amp; snare, 4&#8217;33</NOTE>") },
        { "a binary property",
          stateText ("partLevelDb=\"-20\" partSeconds=\"3\" base64:blob=\"-19.AAAA\"", "60") },
        { "a binary property claiming gigabytes",
          stateText ("partLevelDb=\"-20\" partSeconds=\"3\" base64:pad=\"2000000000.AAAA\"", "60") },
        { "an element inside our parameter",
          withState ("<PARAM id=\"zarv\" value=\"60\"><RANGE low=\"0\"/></PARAM>") },
        { "a raw greater-than in a value",
          stateText ("partLevelDb=\"-20\" partSeconds=\"3\" note=\"a>b\"", "60") },
        { "names with the other characters XML allows",
          withState (ours + "<ns:x-y.z _a=\"1\" b-c.d:e=\"2\"/>") },
        { "elements nested as deep as is read", withState (ours + nested (deepestSavedStateNesting - 1)) },
        { "an empty element as deep as is read",
          withState (ours + nested (deepestSavedStateNesting - 2, "<Z/>")) },
        { "the layout the framework writes",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<STATE partLevelDb=\"-20\" partSeconds=\"3\" "
          "v=\"2\">\n"
          "  <PARAM id=\"drive\" value=\"0.5\"/>\n  <PARAM id=\"zarv\" value=\"60\"/>\n"
          "  <EXTRA>\n    <A b=\"c\"/>\n  </EXTRA>\n</STATE>\n" },
    };

    const auto referenceState = wrap (reference);
    // Starts from a learned -18 dB and two seconds, as the cases below do, so -20 dB and three
    // seconds can come only from the loaded state.
    auto expected = learnedProcessor();
    load (*expected, referenceState);
    runBlocks (*expected, std::vector<float> (blockSize, 0.0f), 1);
    const auto expectedSave = saveOf (*expected);
    // These two stop the test if the reference itself did not restore, since comparing the cases
    // with it would then prove nothing.
    ASSERT_EQ (parameterValue (*expected), 60.0f);
    ASSERT_EQ (expected->roomEngine().partLevelDb(), -20.0);

    for (const auto& c : cases)
    {
        const auto newer = wrap (c.text);
        const auto read = readSavedState (newer.getData(), newer.getSize());
        EXPECT_TRUE (read.has_value()) << c.what;
        // A refused case is reported and skipped, because the values below cannot be read from an
        // empty optional. The other cases still run.
        if (! read.has_value())
            continue;
        EXPECT_EQ (read->parameterValue, 60.0) << c.what;
        EXPECT_EQ (read->partLevelDb, std::optional<double> (-20.0)) << c.what;
        EXPECT_EQ (read->partSeconds, std::optional<double> (3.0)) << c.what;

        auto processor = learnedProcessor();
        load (*processor, newer);
        // Compared both before and after a block: the save has to be the same whether the restored
        // level is still waiting or already with the engine.
        EXPECT_EQ (saveOf (*processor), expectedSave) << c.what;
        runBlocks (*processor, std::vector<float> (blockSize, 0.0f), 1);
        EXPECT_EQ (parameterValue (*processor), 60.0f) << c.what;
        EXPECT_EQ (processor->roomEngine().partLevelDb(), -20.0) << c.what;
        EXPECT_EQ (processor->roomEngine().partSeconds(), 3.0) << c.what;
        EXPECT_EQ (saveOf (*processor), expectedSave) << c.what;
    }
}

// Each round saves a random accepted state, restores that save in a second processor and saves
// again. The two saves must be identical bytes, so that repeated saving and loading cannot make
// the state drift.
TEST (SavedState, AcceptedStatesSaveToAcceptedStatesThatRestoreTheSame)
{
    // Accepted forms vary in layout and numbers; each must come back unchanged through a save.
    juce::Random random (7);
    // Used between elements and before closing brackets, where XML allows white space. The empty
    // string stands for none.
    const char* spaces[] = { "", " ", "\n", "\r\n  ", "\t" };
    const auto space = [&] { return juce::String (spaces[random.nextInt ((int) std::size (spaces))]); };
    const auto number = [&] (double low, double high)
    {
        // Draws a value between low and high and writes it in one of four notations. For 62.3 they
        // are the plain number, "62.300", "62" and, through the division by 1000, "0.062300e3".
        const auto v = low + (high - low) * random.nextDouble();
        switch (random.nextInt (4))
        {
        case 0:
            return juce::String (v);
        case 1:
            return juce::String (v, 3);
        case 2:
            return juce::String ((int) v);
        default:
            return juce::String (std::to_string (v * 1e-3)) + "e3";
        }
    };

    const auto learned = saveOf (*learnedProcessor());
    for (int round = 0; round < 300; ++round)
    {
        juce::String attributes;
        // Level and seconds are left out independently, so all four combinations occur. The ranges
        // go past what is kept, for example -120 to 20 for the level against -80 to 6, so limited
        // values make the round trip too.
        if (random.nextBool())
            attributes << " partLevelDb=\"" << number (-120.0, 20.0) << "\"";
        if (random.nextInt (3) > 0)
            attributes << " partSeconds=\"" << number (-1.0, 15.0) << "\"";
        const auto text = (random.nextBool() ? juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                                             : juce::String()) +
                          space() + "<STATE" + attributes + space() + ">" + space() +
                          "<PARAM id=\"zarv\" value=\"" + number (-10.0, 110.0) + "\"" + space() +
                          (random.nextBool() ? "/>" : "></PARAM>") + space() + "</STATE>" + space();
        const auto state = wrap (text);
        ASSERT_TRUE (readSavedState (state.getData(), state.getSize()).has_value()) << text;

        auto first = std::make_unique<ZarvProcessor>();
        first->prepareToPlay (rate, blockSize);
        load (*first, learned);
        // Loaded straight after the learned state with no block between, so the second load meets
        // a level that the engine has not taken yet.
        load (*first, state);
        const auto saved = saveOf (*first);
        ASSERT_TRUE (readSavedState (saved.getData(), saved.getSize()).has_value()) << text;

        ZarvProcessor second;
        second.prepareToPlay (rate, blockSize);
        load (second, saved);
        // The second processor has not run a block here, so its save has to describe the state
        // that was just loaded. The text is printed on failure, since it is the only record of the
        // random choices.
        EXPECT_EQ (saveOf (second), saved) << text;

        // Both take their waiting levels now. The engines are then compared exactly, because a
        // save that lost precision would show as a small difference.
        runBlocks (*first, std::vector<float> (blockSize, 0.0f), 1);
        runBlocks (second, std::vector<float> (blockSize, 0.0f), 1);
        EXPECT_EQ (parameterValue (second), parameterValue (*first)) << text;
        EXPECT_EQ (second.roomEngine().partLevelDb(), first->roomEngine().partLevelDb()) << text;
        EXPECT_EQ (second.roomEngine().partSeconds(), first->roomEngine().partSeconds()) << text;
    }
}

TEST (SavedState, ASaveBeforeAnyBlockKeepsTheRestoredLevel)
{
    auto original = learnedProcessor();
    const auto block = saveOf (*original);

    // A host that loads a project and saves it before audio runs.
    ZarvProcessor loaded;
    // This processor is not even prepared, yet its save must be byte for byte the one it was
    // given.
    load (loaded, block);
    EXPECT_EQ (saveOf (loaded), block);

    // The framework's own LV2 host: save, re-create and restore inside the prepare.
    ZarvProcessor recreated;
    load (recreated, saveOf (loaded));
    recreated.prepareToPlay (rate, blockSize);
    EXPECT_EQ (saveOf (recreated), block);

    // A restore over a learned level is what a save reports from then on.
    auto relearned = learnedProcessor();
    // The seconds are above the limit of 10, so the save must already say 10 although no block has
    // run to apply the limit.
    load (*relearned, wrap (stateText ("partLevelDb=\"-30\" partSeconds=\"40\"", "35")));
    // Both temporaries live until the whole expression ends, so the pointer stays valid during the
    // call. Two saves with nothing between them are the same, so the size fits the data.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saveOf (*relearned).getData(),
                                                             (int) saveOf (*relearned).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("partLevelDb"), -30.0);
    EXPECT_EQ (xml->getDoubleAttribute ("partSeconds"), 10.0);
}

// Loads one state into instances that stood at different positions. The saves must match across
// instances, and within each before and after audio, so neither the old position nor the moment of
// saving may leak into the result.
TEST (SavedState, TheNextSaveSaysWhatPlaysTheSameOnEveryInstance)
{
    const auto silence = std::vector<float> (blockSize, 0.0f);
    const struct
    {
        const char* attributes;
        const char* value;
    } cases[] = {
        { "partLevelDb=\"-30\" partSeconds=\"4\"", "72.32" }, // rounds to where one instance is
        { "partLevelDb=\"-30\" partSeconds=\"4\"", "72.34999" },
        { "partLevelDb=\"-30\" partSeconds=\"4\"", "35.04" },
        { "partLevelDb=\"-30\" partSeconds=\"4\"", "3.05" },
        { "partLevelDb=\"-30\" partSeconds=\"4\"", "-3" },
        { "partLevelDb=\"-30\" partSeconds=\"4\"", "1e-300" },
        { "partLevelDb=\"-30\" partSeconds=\"1e-320\"", "50" },
    };

    for (const auto& c : cases)
    {
        const auto state = wrap (stateText (c.attributes, c.value));
        std::vector<juce::MemoryBlock> saves;
        // Starting points on or close to some of the loaded values. A parameter that ignored a
        // small change, such as 72.3 to 72.32, would leave that instance where it was and make its
        // save differ.
        for (const auto position : { 35.0f, 72.3f, 35.04f })
        {
            ZarvProcessor processor;
            auto* parameter = processor.parameters.getParameter (controlParameterId);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (position));
            processor.prepareToPlay (rate, blockSize);
            // Puts the starting position into the engine before the load, as in an instance that
            // is already playing.
            runBlocks (processor, silence, 1);

            load (processor, state);
            const auto atOnce = saveOf (processor);
            runBlocks (processor, silence, 1);
            const auto afterAudio = saveOf (processor);
            EXPECT_EQ (atOnce, afterAudio) << c.attributes << " " << c.value << " at " << position;

            const auto saved = readSavedState (afterAudio.getData(), afterAudio.getSize());
            ASSERT_TRUE (saved.has_value());
            // The parameter is a float: the save says it when it reads back as the same float.
            EXPECT_EQ ((float) saved->parameterValue, parameterValue (processor))
                << c.value << " at " << position;
            // A save leaves the seconds out when nothing has been learned, so a missing attribute
            // counts as zero. The case with 1e-320 seconds ends up here.
            EXPECT_EQ (saved->partSeconds.value_or (0.0), processor.roomEngine().partSeconds())
                << c.attributes;
            // With no level in the save the engine's own level stands in for it, so this compares
            // something only when the attribute was written.
            EXPECT_EQ (saved->partLevelDb.value_or (processor.roomEngine().partLevelDb()),
                       processor.roomEngine().partLevelDb())
                << c.attributes;
            saves.push_back (afterAudio);
        }
        for (const auto& save : saves)
            EXPECT_EQ (save, saves.front()) << c.attributes << " " << c.value;
    }
}

TEST (SavedState, ANaNFromTheHostIsSavedAsThePositionThatPlays)
{
    // The framework's parameter passes a host's NaN on; the engine plays the last number set
    // before it, and a save must say that number, or the next load refuses the whole state.
    if (frameworkAssertionsLive)
        GTEST_SKIP() << "the framework's debug build stops at its assertion on a NaN parameter value";
    const auto silence = std::vector<float> (blockSize, 0.0f);
    // With a block between, the engine has already seen 60 when the NaN arrives. Without one, 60
    // has to be remembered although no block ran while the parameter held it.
    for (const auto blockBetween : { true, false })
    {
        const auto when = blockBetween ? "after a block at 60" : "right after 60 was set";
        auto processor = learnedProcessor();
        auto* parameter = processor->parameters.getParameter (controlParameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (60.0f));
        if (blockBetween)
            runBlocks (*processor, silence, 1);
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

        const auto atOnce = saveOf (*processor);
        // Ten blocks are 100 ms, twice the glide, so the position can be compared with 60 exactly
        // and not just nearly.
        runBlocks (*processor, silence, 10); // past the 50 ms glide
        EXPECT_EQ (processor->roomEngine().position(), 60.0) << when;
        const auto afterAudio = saveOf (*processor);
        EXPECT_EQ (atOnce, afterAudio) << when;

        const auto saved = readSavedState (afterAudio.getData(), afterAudio.getSize());
        ASSERT_TRUE (saved.has_value()) << when << ": " << afterAudio.toString();
        EXPECT_EQ (saved->parameterValue, 60.0) << when;

        // A full round trip: the save made while the parameter held NaN must bring back a usable
        // position and the same level in another processor.
        ZarvProcessor restored;
        restored.prepareToPlay (rate, blockSize);
        load (restored, afterAudio);
        runBlocks (restored, silence, 10);
        EXPECT_EQ (parameterValue (restored), 60.0f) << when;
        EXPECT_EQ (restored.roomEngine().position(), 60.0) << when;
        EXPECT_EQ (restored.roomEngine().partLevelDb(), processor->roomEngine().partLevelDb()) << when;
    }
}

TEST (SavedState, ARestoreWhilePlayingStartsTheLearnersWindowAfresh)
{
    // Half of a 50 ms window of a -18 dB part has been measured when the restore comes; the
    // silence after it must leave the restored level and seconds alone.
    auto processor = learnedProcessor();
    // Two blocks are 20 ms, so the 50 ms window is still open when the restore arrives.
    runBlocks (*processor, drumsignals::sine (rate, 1.0, 1000.0, std::sqrt (2.0 * std::pow (10.0, -1.8))), 2);
    load (*processor, wrap (stateText ("partLevelDb=\"-80\" partSeconds=\"3\"", "35")));
    // Twenty blocks are 200 ms, so windows do close after the restore. Had the tone's 20 ms been
    // kept in the first one, its mean would be 0.4 of the tone's power, about -22 dB, which would
    // pull the level well away from -80 and add to the seconds.
    runBlocks (*processor, std::vector<float> (blockSize, 0.0f), 20);
    EXPECT_EQ (processor->roomEngine().partLevelDb(), -80.0);
    EXPECT_EQ (processor->roomEngine().partSeconds(), 3.0);
}

TEST (SavedState, EveryStateWeWriteIsAccepted)
{
    // Both ends of the range, the step next to each end and values that a float cannot hold
    // exactly, since those are the ones that depend on how the number is written.
    for (float value : { 0.0f, 0.1f, 33.3f, 35.0f, 99.9f, 100.0f })
    {
        auto processor = learnedProcessor();
        auto* parameter = processor->parameters.getParameter (controlParameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        const auto block = saveOf (*processor);
        EXPECT_TRUE (readSavedState (block.getData(), block.getSize()).has_value()) << value;

        // Neither prepared nor run: the parameter has to follow from the load alone.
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
        states.push_back (wrap (stateText ("partLevelDb=\"" + juce::String (level) + "\" partSeconds=\"" +
                                               juce::String (secondsFor (level)) + "\"",
                                           "35")));
    }

    ZarvProcessor processor;
    processor.prepareToPlay (rate, 64);
    std::atomic<bool> done { false };
    // Loads up to 20 times 64 states while this thread plays blocks, so restores land before,
    // between and during blocks.
    std::thread restorer (
        [&]
        {
            for (int round = 0; round < 20 && ! done; ++round)
                for (const auto& state : states)
                    load (processor, state);
            done = true;
        });

    juce::AudioBuffer<float> silence (2, 64);
    juce::MidiBuffer midi;
    // The buffer is cleared each time because processBlock writes into it, and anything but
    // silence could teach the engine a level of its own.
    const auto runBlock = [&]
    {
        silence.clear();
        processor.processBlock (silence, midi);
    };
    while (! done)
    {
        runBlock();
        // Read on the thread that runs the blocks. The engine takes a restore inside a block, so
        // both numbers belong to the same moment.
        const auto level = processor.roomEngine().partLevelDb();
        const auto seconds = processor.roomEngine().partSeconds();
        // Until the first restore is taken the engine has no learned seconds, and the relation
        // does not hold yet.
        if (seconds > 0.0)
        {
            ASSERT_NEAR (seconds, secondsFor (level), 1e-9) << "level " << level;
        }
    }
    // Joined before the final block, so the last load is complete when that block looks for it.
    restorer.join();

    // The last restore is taken by the next block.
    runBlock();
    // The last state is number 63, and -70 + 63 = -7.
    EXPECT_NEAR (processor.roomEngine().partLevelDb(), -7.0, 1e-9);
}
