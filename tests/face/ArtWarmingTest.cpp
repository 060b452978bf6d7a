#include "FaceFixtures.h"

#include "EmbeddedArt.h"
#include "PictureDifference.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** The stems of the embedded pictures. */
std::set<juce::String> pictureStems()
{
    std::set<juce::String> stems;
    auto& table = embeddedArt();

    for (int i = 0; i < table.count; ++i)
    {
        facekit::ArtName parsed;

        if (facekit::parseArtName (table.names[i], parsed) && parsed.extension == "png")
            stems.insert (parsed.stem);
    }

    return stems;
}

bool cacheHolds (ZarvEditor& editor, size_t count)
{
    return editor.getWarmCache().size() == count;
}

/** True when every cached picture is of that density: its art set's 1x size times the density. */
bool allOfDensity (ZarvEditor& editor, int density)
{
    for (auto& [stem, picture] : editor.getWarmCache())
    {
        auto& base = editor.getKitArt().find (stem)->imageAt (1);

        if (picture.getWidth() != base.getWidth() * density ||
            picture.getHeight() != base.getHeight() * density)
            return false;
    }

    return true;
}
} // namespace

TEST (ArtWarming, DecodesEveryPictureOfTheDensityAndNoDocument)
{
    EditorFixture scene;
    auto stems = pictureStems();
    ASSERT_EQ (stems.size(), 44u);
    EXPECT_EQ (embeddedArt().count, 135);

    scene.editor->warmArt (2);
    EXPECT_EQ (scene.editor->getWarmedDensity(), 2);
    ASSERT_TRUE (dispatchUntil ([&] { return cacheHolds (*scene.editor, 44); }));

    std::set<juce::String> cached;

    for (auto& entry : scene.editor->getWarmCache())
        cached.insert (entry.first);

    EXPECT_EQ (cached, stems);
    EXPECT_TRUE (allOfDensity (*scene.editor, 2));
}

TEST (ArtWarming, DropsResultsOfAReplacedDensity)
{
    EditorFixture scene;
    scene.editor->warmArt (2);
    ASSERT_TRUE (dispatchUntil ([&] { return ! scene.editor->getWarmCache().empty(); }));

    // A result of the first warming already on its way, queued as its job queues it, ahead of
    // everything the second warming sends; under a stem of its own, so that no later picture
    // covers it up.
    const juce::Component::SafePointer<ZarvEditor> editor (scene.editor.get());
    const auto stale = scene.editor->getWarmCache().begin()->second;
    juce::MessageManager::callAsync ([editor, stale]
                                     { ZarvEditor::takeWarmedPicture (editor, "stale", stale, 2); });
    scene.editor->warmArt (3);

    ASSERT_TRUE (dispatchUntil ([&] { return cacheHolds (*scene.editor, 44); }));
    auto drained = false;
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return drained; }));

    EXPECT_EQ (scene.editor->getWarmedDensity(), 3);
    EXPECT_EQ (scene.editor->getWarmCache().count ("stale"), 0u);
    EXPECT_TRUE (allOfDensity (*scene.editor, 3));
    EXPECT_EQ (scene.editor->getWarmCache().size(), 44u);
}

TEST (ArtWarming, TakesOnlyValidPicturesOfTheCurrentDensityForALiveEditor)
{
    EditorFixture scene;
    scene.editor->warmArt (1);
    ASSERT_TRUE (dispatchUntil ([&] { return cacheHolds (*scene.editor, 44); }));

    juce::Component::SafePointer<ZarvEditor> editor (scene.editor.get());
    const juce::Image picture (juce::Image::ARGB, 4, 4, true);

    ZarvEditor::takeWarmedPicture (editor, "stale", picture, 2);
    ZarvEditor::takeWarmedPicture (editor, "broken", {}, 1);
    ZarvEditor::takeWarmedPicture (nullptr, "orphan", picture, 1);
    EXPECT_EQ (scene.editor->getWarmCache().count ("stale"), 0u);
    EXPECT_EQ (scene.editor->getWarmCache().count ("broken"), 0u);

    ZarvEditor::takeWarmedPicture (editor, "dial", picture, 1);
    EXPECT_EQ (scene.editor->getWarmCache().at ("dial").getWidth(), 4);
}

TEST (ArtWarming, APaintWarmsTheDensityItDrawsAt)
{
    struct Case
    {
        int width, height;
        float pixelScale;
        int density;
    };

    // A face zoomed 1.5 times on a plain screen needs 2x pictures, as does one on a 2x screen.
    const Case cases[] = {
        { 840, 630, 1.0f, 2 }, { 560, 420, 1.0f, 1 }, { 560, 420, 2.0f, 2 }, { 1120, 840, 2.0f, 3 }
    };

    EditorFixture scene;
    EXPECT_EQ (scene.editor->getWarmedDensity(), 0);

    for (auto& c : cases)
    {
        scene.editor->setSize (c.width, c.height);
        renderEditor (*scene.editor, c.pixelScale);
        EXPECT_EQ (scene.editor->getWarmedDensity(), c.density) << c.width << " at " << c.pixelScale;
    }

    ASSERT_TRUE (dispatchUntil ([&] { return cacheHolds (*scene.editor, 44); }));
    EXPECT_TRUE (allOfDensity (*scene.editor, 3));
}

TEST (ArtWarming, AfterTheDensityChangesNothingOfTheOldOneIsDrawn)
{
    // Warmed at 2x, then painted at 1x before a 1x picture has come: drawn as a new editor's
    // first paint at 1x draws, not from the 2x pictures kept.
    EditorFixture warmed;
    renderEditor (*warmed.editor, 2.0f);
    ASSERT_TRUE (dispatchUntil ([&] { return cacheHolds (*warmed.editor, 44); }));
    const auto afterTheChange = renderEditor (*warmed.editor, 1.0f);

    EditorFixture fresh;
    EXPECT_EQ (PictureDifference::between (afterTheChange, renderEditor (*fresh.editor, 1.0f)).largestPixel,
               0);
}

TEST (ArtWarming, TheFallbackFaceNeverWarms)
{
    EditorFixture plain ("flash");
    renderEditor (*plain.editor, 2.0f);
    EXPECT_EQ (plain.editor->getWarmedDensity(), 0);
}

TEST (ArtWarming, ClosingWithJobsQueuedReachesNoDestroyedEditor)
{
    // What goes wrong here is a call on freed memory, which the sanitizer builds see; this shows
    // that the case was met: results still to come when the editor closed, each finding it gone.
    for (int i = 0; i < 3; ++i)
    {
        EditorFixture scene;
        scene.editor->warmArt (3);
        ASSERT_TRUE (dispatchUntil ([&] { return ! scene.editor->getWarmCache().empty(); }));
        EXPECT_LT (scene.editor->getWarmCache().size(), 44u) << "closed with pictures to come";

        const juce::Component::SafePointer<ZarvEditor> editor (scene.editor.get());
        scene.editor.reset();
        EXPECT_EQ (editor.getComponent(), nullptr);

        // Every call posted before the close runs before this one.
        auto drained = false;
        juce::MessageManager::callAsync ([&drained] { drained = true; });
        EXPECT_TRUE (dispatchUntil ([&] { return drained; }));
    }
}
