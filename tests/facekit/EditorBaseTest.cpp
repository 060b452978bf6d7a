/*
 * Checks an editor window from geometry to pixels: where the design, content and badge go, the
 * first size, what is painted, how art is shared and reloaded, and how the about panel behaves.
 * TestEditor records what the base class passes to its two hooks, and the tests compare that with
 * the getters and with snapshots. An editor takes table.source() when it is built, so its table is
 * filled first and outlives it. Open editors share one store of decoded art, and unloadAll serves
 * as the probe for its state. Clicks travel through the message queue, so a test that clicks runs
 * the dispatch loop before it looks.
 */
#include "EditorBase.h"
#include "TestArt.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

using facekit::EditorBase;
using facekit::Palette;

namespace
{
const facekit::ProductInfo testProduct { "Kit Test", "9.8.7", "Test Maker", "https://maker.test" };

class TestEditor : public EditorBase
{
public:
    TestEditor (juce::AudioProcessor& owner, TestTable& table, int width = 560, int height = 420)
        : EditorBase (owner, table.source(), width, height, testProduct)
    {
    }

    void layoutContent (juce::Rectangle<int> content) override { laidOut = content; }
    void artReloaded() override { ++reloads; }

    juce::Rectangle<int> laidOut;
    int reloads = 0;
};

// At scale 1.0 a pixel's coordinates in the picture are the component's own.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** An editor at the design size over a table that holds one picture. */
struct OnePictureEditor
{
    // withPicture runs inside the initialiser so that the table holds the picture before the
    // editor's constructor sees it.
    explicit OnePictureEditor (const std::string& resourceName)
        : editor (processor, withPicture (table, resourceName))
    {
        editor.setSize (560, 420);
    }

    static TestTable& withPicture (TestTable& table, const std::string& resourceName)
    {
        return table.png (resourceName, 44, 44, juce::Colours::red);
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
    // the editor, which refers to the other two, comes last.
    TestProcessor processor;
    TestTable table;
    TestEditor editor;
};

const char* const productLayout =
    R"({ "layout": { "content": [0, 0, 560, 420], "logo": [510, 370, 44, 44] } })";
} // namespace

TEST (EditorBase, GeometryFollowsTheArtAndTheDocuments)
{
    // Without entries the content keeps a margin of 12 at the sides and bottom. Its top is 42
    // under the plain header, which is 30 high plus the margin, and 30 when there is a panel.
    // These numbers grow with the scale: at 3, 42 becomes 126.
    struct Case
    {
        const char* what;
        int width, height;
        bool panel, logo;
        const char* document;
        juce::Rectangle<int> design;
        float uiScale;
        juce::Rectangle<int> content, logoArea;
    };

    // Without a panel the content entry is still obeyed, while the logo entry is not: the badge
    // stays in the header's corner at (524, 3).
    const char* const ownEntries =
        R"({ "layout": { "content": [20, 20, 100, 100], "logo": [510, 370, 44, 44] } })";

    // clang-format off
    const Case cases[] = {
        { "wide, panel and entries", 1120, 630, true, true, productLayout,
          { 140, 0, 840, 630 }, 1.5f, { 140, 0, 840, 630 }, { 905, 555, 66, 66 } },
        { "plain header", 560, 420, false, true, nullptr,
          { 0, 0, 560, 420 }, 1.0f, { 12, 42, 536, 366 }, { 524, 3, 24, 24 } },
        { "plain header, zoomed", 1680, 1260, false, false, nullptr,
          { 0, 0, 1680, 1260 }, 3.0f, { 36, 126, 1608, 1098 }, { 1572, 9, 72, 72 } },
        { "panel, no entries", 560, 420, true, true, nullptr,
          { 0, 0, 560, 420 }, 1.0f, { 12, 30, 536, 378 }, { 524, 3, 24, 24 } },
        { "entries, no panel", 560, 420, false, true, ownEntries,
          { 0, 0, 560, 420 }, 1.0f, { 20, 20, 100, 100 }, { 524, 3, 24, 24 } },
        { "tall", 560, 1000, true, true, productLayout,
          { 0, 290, 560, 420 }, 1.0f, { 0, 290, 560, 420 }, { 510, 660, 44, 44 } },
    };
    // clang-format on

    TestProcessor processor;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestTable table;

        if (c.panel)
            table.png ("panel1x_png", 56, 42, juce::Colours::red);

        if (c.logo)
            table.png ("logo1x_png", 44, 44, juce::Colours::blue);

        if (c.document != nullptr)
            table.text ("art_json", c.document);

        TestEditor editor (processor, table);
        editor.setSize (c.width, c.height);

        EXPECT_EQ (editor.designArea(), c.design);
        EXPECT_FLOAT_EQ (editor.uiScale(), c.uiScale);
        EXPECT_FLOAT_EQ (editor.getKitArt().uiScale, c.uiScale);
        EXPECT_EQ (editor.contentArea(), c.content);
        EXPECT_EQ (editor.laidOut, c.content);
        // logoArea() has a value even without a logo picture, as in the zoomed case. The badge is
        // hidden then, and its bounds are not compared.
        EXPECT_EQ (editor.logoArea(), c.logoArea);
        EXPECT_EQ (editor.getLogoBadge().isVisible(), c.logo);

        if (c.logo)
        {
            EXPECT_EQ (editor.getLogoBadge().getBounds(), c.logoArea);
        }
    }
}

TEST (EditorBase, ANonPositiveDesignSizeDisablesLetterboxing)
{
    TestProcessor processor;
    TestTable table;
    // Either side of the design may be the one that is missing.
    for (auto [width, height] : { std::pair { 0, 420 }, std::pair { 560, 0 } })
    {
        TestEditor editor (processor, table, width, height);
        editor.setSize (700, 300);
        // With one side of the design at 0 there is no ratio to keep, so the design area is the
        // whole window and both scales are 1.
        EXPECT_EQ (editor.designArea(), juce::Rectangle<int> (0, 0, 700, 300)) << width << "x" << height;
        EXPECT_FLOAT_EQ (editor.uiScale(), 1.0f) << width << "x" << height;
        EXPECT_FLOAT_EQ (EditorBase::initialScaleFor (width, height, { { 0, 0, 1920, 1040 } }), 1.0f);
    }
}

TEST (EditorBase, FirstSizeComesFromTheSmallestUsableScreen)
{
    struct Case
    {
        std::vector<juce::Rectangle<int>> userAreas;
        int width, height;
    };

    // The expected sizes fit 70% of a screen's user area, held between 1 and 1.5 times the design.
    // For 1366 by 728, 0.7 * 728 / 420 = 1.2133 gives 679 by 510. The 640 by 400 screen would give
    // less than 1 and is raised to it. With two screens the smaller result wins. Areas with a zero
    // side are skipped, and when none is left the zoom is 1.5.
    const Case cases[] = {
        { { { 0, 0, 1920, 1040 } }, 840, 630 },
        { { { 0, 0, 1366, 728 } }, 679, 510 },
        { { { 0, 0, 800, 600 } }, 560, 420 },
        { { { 0, 0, 640, 400 } }, 560, 420 },
        { { { 0, 0, 2560, 1400 }, { 2560, 0, 1366, 728 } }, 679, 510 },
        { { { 0, 0, 0, 0 }, { 0, 0, 1366, 0 } }, 840, 630 },
        { {}, 840, 630 },
    };

    for (auto& c : cases)
    {
        auto zoom = EditorBase::initialScaleFor (560, 420, c.userAreas);
        EXPECT_EQ (juce::roundToInt (560.0f * zoom), c.width);
        EXPECT_EQ (juce::roundToInt (420.0f * zoom), c.height);
    }

    TestProcessor processor;
    TestTable table;
    TestEditor editor (processor, table);
    editor.applyInitialSize();
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 560);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 420);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 6000);
    // The machine's own screens decide here, so the width is compared with initialScale() instead
    // of a fixed number.
    auto zoom = EditorBase::initialScale (560, 420);
    EXPECT_EQ (editor.getWidth(), juce::roundToInt (560.0f * zoom));
}

// The rule is the pixel row just below the 30 high header. It runs from the margin at 12 to 560 -
// 12 = 548, or to 518 with a badge, 6 short of the badge's left edge at 524. The end is exclusive:
// pixel 517 has the line colour and 518 the background.
TEST (EditorBase, PlainHeaderRuleStopsShortOfTheBadge)
{
    TestProcessor processor;

    for (auto withLogo : { false, true })
    {
        SCOPED_TRACE (withLogo ? "with badge" : "without badge");
        TestTable table;

        if (withLogo)
            table.png ("logo1x_png", 24, 24, juce::Colours::blue);

        TestEditor editor (processor, table);
        editor.setSize (560, 420);
        auto image = snapshot (editor);
        auto ruleEnd = withLogo ? 524 - 6 : 548;

        EXPECT_EQ (image.getPixelAt (12, 30), Palette::line);
        EXPECT_EQ (image.getPixelAt (ruleEnd - 1, 30), Palette::line);
        EXPECT_EQ (image.getPixelAt (ruleEnd, 30), Palette::ink);
        EXPECT_EQ (image.getPixelAt (11, 30), Palette::ink);

        // The version's text, drawn in muted, ends left of the rule's end.
        auto header = image.getClippedImage ({ 0, 0, 560, 30 });
        // These start values fail the checks below if a colour is not found: -1 is not above
        // ruleEnd - 40, and 560 is not below 20.
        auto lastMuted = -1, firstText = 560;

        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 560; ++x)
            {
                auto pixel = header.getPixelAt (x, y);

                // Exact matches skip the blended edges of letters, so the checks below allow a
                // range instead of one column.
                if (pixel == Palette::muted)
                    lastMuted = juce::jmax (lastMuted, x);

                if (pixel == Palette::text)
                    firstText = juce::jmin (firstText, x);
            }

        EXPECT_GT (lastMuted, ruleEnd - 40);
        EXPECT_LT (lastMuted, ruleEnd);
        EXPECT_GE (firstText, 12);
        EXPECT_LT (firstText, 20);
    }
}

TEST (EditorBase, PanelFaceWithBackdropAndVignette)
{
    TestProcessor processor;
    TestTable table;
    const auto grey = juce::Colour (0xff808080);
    table.png ("panel1x_png", 56, 42, juce::Colours::red).png ("backdrop1x_png", 4, 4, grey);

    TestEditor editor (processor, table);
    editor.setSize (1120, 630);
    auto image = snapshot (editor);
    // At this size the design spans x from 140 to 980, so the centre shows the panel and x = 100
    // the backdrop.
    EXPECT_EQ (image.getPixelAt (560, 315), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (100, 315), grey);
    auto corner = image.getPixelAt (0, 0);
    // Black at alpha 0x4d, 77 of 255, takes the grey from 128 to about 89 in the corner, while
    // (100, 315) keeps the full grey.
    auto darkened = grey.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x4d));
    EXPECT_NEAR (corner.getRed(), darkened.getRed(), 3);

    // A window of the design's own shape gets no vignette.
    editor.setSize (840, 630);
    // The backdrop gets a canvas of its own because at this size the panel fills the window and
    // would hide the corners.
    auto exact = canvas (840, 630);
    juce::Graphics g (exact);
    editor.drawBackdrop (g);
    EXPECT_EQ (exact.getPixelAt (0, 0), grey);
    EXPECT_EQ (exact.getPixelAt (839, 629), grey);
}

TEST (EditorBase, EditorsShareOneStoreUntilTheLastCloses)
{
    TestProcessor processor;
    TestTable table;
    table.png ("panel1x_png", 56, 42, juce::Colours::red);

    auto first = std::make_unique<TestEditor> (processor, table);
    auto second = std::make_unique<TestEditor> (processor, table);
    ASSERT_EQ (first->getKitArt().store, second->getKitArt().store);
    // Decodes through the first editor, so bytes released after it closes show that the second one
    // sees the same store.
    first->getKitArt().panel->imageFor (1.0f);

    first.reset();
    EXPECT_GT (second->getKitArt().store->unloadAll(), 0) << "still shared with the open editor";
    // Decodes again; otherwise the third editor's 0 would prove nothing.
    second->getKitArt().panel->imageFor (1.0f);
    second.reset();

    // After both closed, a third editor builds its store from nothing.
    TestEditor third (processor, table);
    EXPECT_EQ (third.getKitArt().store->unloadAll(), 0);
}

TEST (EditorBase, ReloadArtDropsDecodedPictures)
{
    OnePictureEditor fixture ("panel1x_png");
    auto& editor = fixture.editor;
    snapshot (editor);

    editor.reloadArt();
    EXPECT_EQ (editor.reloads, 1);
    // Reloading decodes nothing by itself; the snapshot on the next line does.
    EXPECT_EQ (editor.getKitArt().store->unloadAll(), 0);
    EXPECT_EQ (snapshot (editor).getPixelAt (280, 210), juce::Colours::red);
}

TEST (LogoBadge, DrawsItsPictureInsetWhenPressedAndAHaloOnHover)
{
    TestTable table;
    table.png ("logo1x_png", 44, 44, juce::Colours::red);
    facekit::ArtStore store (table.source());
    facekit::KitArt art (&store);
    EditorBase::LogoBadge badge ("Test Maker");
    badge.setSize (66, 66);

    // Passes the button states directly, so no mouse events are needed.
    auto draw = [&badge] (bool highlighted, bool down)
    {
        auto image = canvas (66, 66);
        juce::Graphics g (image);
        badge.paintButton (g, highlighted, down);
        return image;
    };

    EXPECT_TRUE (paintedBounds (draw (true, false)).isEmpty()) << "no kit art, nothing drawn";
    badge.kitArt = &art;

    EXPECT_EQ (paintedBounds (draw (false, false)), juce::Rectangle<int> (0, 0, 66, 66));

    // Pressed: (2.64, 2.64, 60.72, 60.72), so columns 2 and 63 are partly covered.
    auto pressed = draw (false, true);
    EXPECT_EQ (paintedBounds (pressed), juce::Rectangle<int> (2, 2, 62, 62));
    EXPECT_LT (pressed.getPixelAt (2, 33).getAlpha(), 255);
    EXPECT_EQ (pressed.getPixelAt (3, 33), juce::Colours::red);

    auto hovered = draw (true, false);
    // White at 8% lifts green from 0 to about 20 and leaves red at 255, so green is the channel to
    // compare.
    auto halo = juce::Colours::red.overlaidWith (juce::Colours::white.withAlpha (0.08f));
    EXPECT_NEAR (hovered.getPixelAt (33, 33).getGreen(), halo.getGreen(), 1);
    EXPECT_EQ (hovered.getPixelAt (1, 1), juce::Colours::red) << "the halo stays inside the disc";
    EXPECT_EQ (draw (true, true).getPixelAt (33, 33), juce::Colours::red) << "no halo while pressed";
}

TEST (AboutPanel, BlockIsCentredAtThePanelsPixelSize)
{
    EditorBase::AboutPanel panel (testProduct);

    struct Case
    {
        int width, height;
        juce::Rectangle<int> title;
    };

    // The block is 166 high: rows of 38, 28, 28, 28 and 28, with gaps of 12 above the site button
    // and 4 above the close button. Centred in 420 it starts at (420 - 166) / 2 = 127, and in 630
    // at 232. It is 300 wide, or the panel's width less 12 a side when that is smaller: 300 - 24 =
    // 276. It does not grow with the window.
    const Case cases[] = { { 560, 420, { 130, 127, 300, 38 } },
                           { 300, 420, { 12, 127, 276, 38 } },
                           { 1120, 630, { 410, 232, 300, 38 } } };

    for (auto& c : cases)
    {
        panel.setSize (c.width, c.height);
        auto x = c.title.getX(), top = c.title.getY(), w = c.title.getWidth();
        EXPECT_EQ (panel.titleLabel.getBounds(), c.title);
        EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (x, top + 38, w, 28));
        EXPECT_EQ (panel.makerLabel.getBounds(), juce::Rectangle<int> (x, top + 66, w, 28));
        EXPECT_EQ (panel.siteButton.getBounds(), juce::Rectangle<int> (x, top + 106, w, 28));
        EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (x, top + 138, w, 28));
    }

    EXPECT_EQ (panel.titleLabel.getText(), "Kit Test");
    EXPECT_EQ (panel.versionLabel.getText(), "Version 9.8.7");
    EXPECT_EQ (panel.makerLabel.getText(), "Free, from Test Maker.");
    EXPECT_EQ (panel.siteButton.getButtonText(), "https://maker.test");
    EXPECT_EQ (panel.siteButton.getTitle(), "Open https://maker.test");
    EXPECT_EQ (panel.closeButton.getButtonText(), "Close");

    panel.setSize (560, 420);
    auto image = canvas (560, 420);
    juce::Graphics g (image);
    panel.paint (g);
    EXPECT_EQ (image.getPixelAt (5, 2), Palette::accentDeep);
    EXPECT_EQ (image.getPixelAt (5, 3), Palette::ink);
}

TEST (AboutPanel, TheBadgeShowsTheSamePanelAgainAfterClose)
{
    OnePictureEditor fixture ("logo1x_png");
    auto& editor = fixture.editor;
    // The badge is the product's maker's.
    EXPECT_EQ (editor.getLogoBadge().getName(), "Test Maker");
    EXPECT_EQ (editor.getLogoBadge().getTitle(), "Test Maker");

    // The panel does not exist until it is first shown.
    EXPECT_EQ (editor.getAboutPanel(), nullptr);
    editor.getLogoBadge().triggerClick();
    // triggerClick() posts a message, so the click is handled inside this loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto* panel = editor.getAboutPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());

    panel->closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (panel->isVisible());

    // The window changes while the panel is hidden, so showing it again must fit it to the new
    // bounds. The unchanged pointer shows that the panel was kept and not rebuilt.
    editor.setSize (700, 500);
    editor.showAbout();
    EXPECT_EQ (editor.getAboutPanel(), panel);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 700, 500));
}

TEST (AboutPanel, OnlyHttpsAddressesAreOpened)
{
    // The scheme must be https in lowercase with something after it, so the bare scheme, capitals
    // and the empty string are refused.
    const std::pair<const char*, bool> cases[] = {
        { "https://quillet.example", true },
        { "https://maker.test/zarv", true },
        { "http://quillet.example", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "", false },
        { "HTTPS://quillet.example", false },
    };

    for (auto& [address, openable] : cases)
        EXPECT_EQ (facekit::isOpenableSite (address), openable) << address;
}
