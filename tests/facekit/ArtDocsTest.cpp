/*
 * Checks how a stack of JSON documents answers typed questions about art: frame counts, glyph
 * order, knob angles, rectangles and design size. The tests pass documents to docsOf with the
 * shared defaults first, because a later document takes precedence over an earlier one. They then
 * compare the accessors with the document's value or with the fallback given in the call. Every
 * test builds its own ArtDocs, so none depends on another. The first two also read the shipped
 * common.json and change outcome with its contents.
 */
#include "ArtDocs.h"

#include <gtest/gtest.h>

using facekit::ArtDocs;

namespace
{
std::string shippedCommon()
{
    return juce::File (FACEKIT_ART_DIR).getChildFile ("common.json").loadFileAsString().toStdString();
}

ArtDocs docsOf (std::initializer_list<std::string> texts)
{
    ArtDocs docs;

    for (auto& text : texts)
        docs.addDocument (text.data(), (int) text.size());

    return docs;
}

constexpr float degree = juce::MathConstants<float>::pi / 180.0f;
} // namespace

TEST (ArtDocs, ShippedDefaultsGiveTheKitsNumbers)
{
    auto docs = docsOf ({ shippedCommon() });
    // An unreadable file loads as an empty string, which is not accepted as a document, so the
    // test stops here instead of comparing fallbacks.
    ASSERT_EQ (docs.size(), 1);
    EXPECT_EQ (docs.frames ("toggle", 9), 2);
    EXPECT_EQ (docs.frames ("button", 9), 2);
    EXPECT_EQ (docs.frames ("lamp", 9), 3);
    EXPECT_EQ (docs.frames ("selector", 9), 3);
    EXPECT_EQ (docs.frames ("knob", 9), 9);
    EXPECT_EQ (docs.glyphOrder ({}), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Ten digits, four signs, one space and 26 letters make 41.
    EXPECT_EQ (docs.glyphOrder ({}).length(), 41);
    auto range = docs.knobRange ({ 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (range.first, -150.0f * degree);
    EXPECT_FLOAT_EQ (range.second, 150.0f * degree);
    EXPECT_FALSE (docs.hasRect ("content"));
    EXPECT_EQ (docs.designSize ({ 7, 8 }), std::make_pair (7, 8));
}

TEST (ArtDocs, TheProductDocumentWinsPerKeyPath)
{
    auto docs = docsOf ({ shippedCommon(), R"({
        "frames": { "lamp": 5, "button": null, "toggle": 0, "selector": -4, "knob": 7.9 },
        "glyphs": "not an object",
        "layout": { "short": [1, 2, 3], "full": [1, 2, 3, 4, 5], "text": "1 2 3 4" },
        "design": { "width": 560, "height": 420 }
    })" });

    EXPECT_EQ (docs.frames ("lamp", 1), 5);
    EXPECT_EQ (docs.frames ("button", 1), 2) << "null falls through to the shared defaults";
    // A count below 1 becomes 1, not the fallback 3 or the shared value. The 7.9 further down
    // loses its fraction and gives 7.
    EXPECT_EQ (docs.frames ("toggle", 3), 1);
    EXPECT_EQ (docs.frames ("selector", 3), 1);
    EXPECT_EQ (docs.frames ("knob", 1), 7);
    EXPECT_EQ (docs.glyphOrder ({}).length(), 41) << "a string in place of the glyphs object";
    // The fifth number is ignored.
    EXPECT_EQ (docs.rect ("full", {}), juce::Rectangle<float> (1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE (docs.hasRect ("full"));
    EXPECT_EQ (docs.designSize ({}), std::make_pair (560, 420));
}

TEST (ArtDocs, AWrongShapedEntryDoesNotFallThrough)
{
    // The second document is asked first. Its three-number array and its string end the search, so
    // the valid rectangles in the first are not used and the caller's fallback comes back.
    auto docs = docsOf ({ R"({ "layout": { "dial": [10, 20, 30, 40], "logo": [1, 2, 3, 4] } })",
                          R"({ "layout": { "dial": [10, 20, 30], "logo": "1, 2, 3, 4" } })" });
    const juce::Rectangle<float> fallback (5.0f, 6.0f, 7.0f, 8.0f);

    for (auto* name : { "dial", "logo" })
    {
        EXPECT_EQ (docs.rect (name, fallback), fallback) << name;
        EXPECT_FALSE (docs.hasRect (name)) << name;
    }
}

TEST (ArtDocs, KnobRangeNeverRunsBackwardsAndNeedsBothAngles)
{
    const std::pair<float, float> fallback { -1.0f, 1.0f };

    struct Case
    {
        const char* json;
        std::pair<float, float> expected;
    };

    // An end below the start is raised to it: 100 and 50 give 100 and 100. A missing or null angle
    // discards the other one too, so -90 alone gives the whole fallback pair.
    const Case cases[] = {
        { R"({ "knob": { "startDegrees": 100, "endDegrees": 50 } })", { 100.0f * degree, 100.0f * degree } },
        { R"({ "knob": { "startDegrees": -90, "endDegrees": 90 } })", { -90.0f * degree, 90.0f * degree } },
        { R"({ "knob": { "startDegrees": -90 } })", fallback },
        { R"({ "knob": { "startDegrees": -90, "endDegrees": null } })", fallback },
    };

    for (auto& c : cases)
    {
        auto range = docsOf ({ c.json }).knobRange (fallback);
        EXPECT_FLOAT_EQ (range.first, c.expected.first) << c.json;
        EXPECT_FLOAT_EQ (range.second, c.expected.second) << c.json;
    }
}

TEST (ArtDocs, WithoutDocumentsEveryAccessorGivesItsFallback)
{
    // Rejected documents leave the list empty too.
    auto docs = docsOf ({ "", "not json", "[1, 2]", "42", "{ broken" });
    docs.addDocument (nullptr, 10);
    ASSERT_EQ (docs.size(), 0);

    EXPECT_TRUE (docs.lookup ("frames.lamp").isVoid());
    EXPECT_EQ (docs.rect ("content", { 1.0f, 2.0f, 3.0f, 4.0f }),
               juce::Rectangle<float> (1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_FALSE (docs.hasRect ("content"));
    EXPECT_EQ (docs.frames ("lamp", 3), 3);
    // Fallbacks come back unchanged: 0 stays 0 here, though a 0 in a document becomes 1, and the
    // backward pair 0.5, 0.25 below is not reordered.
    EXPECT_EQ (docs.frames ("lamp", 0), 0);
    EXPECT_EQ (docs.glyphOrder ("0123456789.-+ "), "0123456789.-+ ");
    EXPECT_EQ (docs.knobRange ({ 0.5f, 0.25f }), std::make_pair (0.5f, 0.25f));
    EXPECT_EQ (docs.designSize ({ 560, 420 }), std::make_pair (560, 420));
}

TEST (ArtDocs, LookupCannotStepIntoArraysOrEmptyNames)
{
    auto docs = docsOf ({ R"({ "layout": { "dial": [1, 2, 3, 4] }, "a": { "b": 3 } })" });
    // Names step through objects, so 0 is no index into an array. An empty name at the end, in the
    // middle or as the whole path gives void.
    EXPECT_TRUE (docs.lookup ("layout.dial.0").isVoid());
    EXPECT_TRUE (docs.lookup ("a.").isVoid());
    EXPECT_TRUE (docs.lookup ("a..b").isVoid());
    EXPECT_EQ ((int) docs.lookup ("a.b"), 3);
    EXPECT_TRUE (docs.lookup ("").isVoid());
    EXPECT_TRUE (docs.lookup ("layout").isObject());
}
