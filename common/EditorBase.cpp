/*
 * Provides the common frame of a plug-in editor: a design area scaled and centred in the window,
 * its background art, a logo badge and an About panel. A resize works out the zoom, stores it in
 * kitArt for the drawing code, places the badge and then passes the content area to layoutContent.
 * Painting uses the same design area, so pictures and controls stay aligned, and falls back to a
 * plain header when there is no panel picture. The look and the badge hold pointers to the
 * editor's kitArt and so see a new zoom without being told.
 */
#include "EditorBase.h"

namespace facekit
{

namespace
{
const juce::Colour transparentBlack (0x00000000);
} // namespace

bool isOpenableSite (const juce::String& address)
{
    return address.startsWith ("https://") && address.length() > 8 && juce::URL (address).isWellFormed();
}

//==============================================================================
EditorBase::LogoBadge::LogoBadge (const juce::String& makerName) : juce::Button (makerName) {}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const ArtSet* logo = kitArt != nullptr ? kitArt->find ("logo") : nullptr;

    if (logo == nullptr)
        return;

    auto r = getLocalBounds().toFloat();

    // A pressed badge shrinks by 4 % of its width on each side: at 50 pixels wide it is inset by 2
    // and drawn 46 wide.
    if (down)
    {
        auto inset = 0.04f * (float) getWidth();
        r = { r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
              juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
    }

    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        logo->draw (g, r, kitArt->scaleFor (g), juce::RectanglePlacement::stretchToFit);

    if (highlighted && ! down)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (r);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (Palette::accent);
        // The ring is moved in by 1 pixel because its 1.5 pixel stroke is centred on the outline
        // and would be cut off at the component's edge.
        g.drawEllipse ({ r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                         juce::jmax (0.0f, r.getHeight() - 2.0f) },
                       1.5f);
    }
}

//==============================================================================
EditorBase::AboutPanel::AboutPanel (const ProductInfo& info)
    : siteButton (info.website), closeButton ("Close")
{
    setOpaque (true);
    setLookAndFeel (&look);

    auto setUp = [this] (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    };

    setUp (titleLabel, info.name, kitBoldFont (26.0f), Palette::text);
    setUp (versionLabel, juce::String ("Version ") + info.version, kitFont (13.0f), Palette::muted);
    setUp (makerLabel, "Free, from " + juce::String (info.maker) + ".", kitFont (14.0f), Palette::muted);

    // Closing only hides the panel; the editor keeps it and shows the same one next time.
    closeButton.onClick = [this] { setVisible (false); };

    // The address was fixed when the program was built; anything but https is never opened.
    const juce::String site (info.website);
    // The address is captured by value, so the click does not depend on the info reference, which
    // is only good during construction.
    siteButton.onClick = [site]
    {
        if (isOpenableSite (site))
            juce::URL (site).launchInDefaultBrowser();
    };
    // The title is what assistive technology reads out, so it states the action along with the
    // address.
    siteButton.setTitle ("Open " + site);

    addAndMakeVisible (siteButton);
    addAndMakeVisible (closeButton);
}

EditorBase::AboutPanel::~AboutPanel()
{
    // JUCE requires a component to let go of its look before that look is destroyed.
    setLookAndFeel (nullptr);
}

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    // The panel is declared opaque, so the whole area has to be filled here.
    g.fillAll (Palette::ink);
    g.setColour (Palette::accentDeep);
    g.fillRect (0, 0, getWidth(), juce::jmin (3, getHeight()));
}

void EditorBase::AboutPanel::resized()
{
    // The block keeps its pixel size; it is not zoomed with the face.
    auto b = getLocalBounds();
    auto w = juce::jmin (getWidth() - 24, 300);
    auto x = b.getX() + (b.getWidth() - w) / 2;
    // 166 is the height of the block, from the title's top to the bottom of the close button (138
    // + 28). In a 400 by 300 window the block is 300 wide and starts at x 50, y 67.
    auto top = b.getY() + (b.getHeight() - 166) / 2;

    titleLabel.setBounds (x, top, w, 38);
    versionLabel.setBounds (x, top + 38, w, 28);
    makerLabel.setBounds (x, top + 66, w, 28);
    siteButton.setBounds (x, top + 106, w, 28);
    closeButton.setBounds (x, top + 138, w, 28);
}

//==============================================================================
EditorBase::EditorBase (juce::AudioProcessor& owner, const ArtSource& source, int widthInDesignPixels,
                        int heightInDesignPixels, const ProductInfo& info)
    : juce::AudioProcessorEditor (owner), cache (ArtStoreCache::shared()), kitArt (cache->storeFor (source)),
      logoBadge (info.maker), designWidth (widthInDesignPixels), designHeight (heightInDesignPixels),
      product (info)
{
    look.kitArt = &kitArt;
    setLookAndFeel (&look);

    logoBadge.kitArt = &kitArt;
    logoBadge.setTitle (info.maker);
    logoBadge.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoBadge.onClick = [this] { showAbout(); };
    // The badge is added hidden; resized shows it once it finds a logo picture.
    addChildComponent (logoBadge);

    // Being opaque obliges paint to cover the whole window, including the margins around the
    // design area.
    setOpaque (true);
}

EditorBase::~EditorBase()
{
    // No child may outlive the look it draws with.
    setLookAndFeel (nullptr);
}

// Called at the end of resized with the content area; the base has no controls of its own to place
// there.
void EditorBase::layoutContent (juce::Rectangle<int>) {}

// Called by reloadArt after the decoded pictures are dropped and before the repaint.
void EditorBase::artReloaded() {}

juce::Rectangle<int> EditorBase::designArea() const
{
    auto b = getLocalBounds();

    if (designWidth <= 0 || designHeight <= 0)
        return b;

    // The smaller ratio makes the whole design fit. A 600 by 400 design in a 900 by 800 window
    // gets min (1.5, 2) = 1.5, so the area is 900 by 600 and starts at y 100, leaving equal
    // margins above and below.
    auto s =
        juce::jmin ((float) b.getWidth() / (float) designWidth, (float) b.getHeight() / (float) designHeight);
    auto w = juce::roundToInt ((float) designWidth * s);
    auto h = juce::roundToInt ((float) designHeight * s);
    return { b.getX() + b.getWidth() / 2 - w / 2, b.getY() + b.getHeight() / 2 - h / 2, w, h };
}

float EditorBase::uiScale() const
{
    // Without a whole design size there is no letterbox, so nothing is zoomed.
    if (designWidth <= 0 || designHeight <= 0)
        return 1.0f;

    // Taken from the rounded width, so the zoom matches the area that is really drawn and not the
    // exact ratio.
    return (float) designArea().getWidth() / (float) designWidth;
}

juce::Rectangle<int> EditorBase::layoutRect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    auto a = designArea();
    auto s = uiScale();
    auto r = kitArt.docs.rect (name, fallback);
    // Design pixels become window pixels here. At zoom 1.5 with the design area at 0, 100, a
    // rectangle at 10, 20 sized 30 by 40 lands at 15, 130 sized 45 by 60.
    return { a.getX() + juce::roundToInt (r.getX() * s), a.getY() + juce::roundToInt (r.getY() * s),
             juce::roundToInt (r.getWidth() * s), juce::roundToInt (r.getHeight() * s) };
}

juce::Rectangle<int> EditorBase::contentArea() const
{
    // A panel picture or a "content" entry selects the art's layout. Without an entry, a 600 by
    // 400 design with a panel gets 12, 30 sized 576 by 358.
    if (kitArt.panel != nullptr || kitArt.docs.hasRect ("content"))
        return layoutRect ("content",
                           { 12.0f, 30.0f, (float) designWidth - 24.0f, (float) designHeight - 42.0f });

    // The space under the plain header, inset on all sides.
    auto s = uiScale();
    auto a = designArea();
    auto header = juce::roundToInt (30.0f * s);
    auto inset = juce::roundToInt (12.0f * s);
    // The inner jmax keeps a window shorter than the header from giving a negative height. At zoom
    // 1 a 600 by 400 design gives 12, 42 sized 576 by 346.
    return { a.getX() + inset, a.getY() + header + inset, juce::jmax (0, a.getWidth() - 2 * inset),
             juce::jmax (0, juce::jmax (0, a.getHeight() - header) - 2 * inset) };
}

juce::Rectangle<int> EditorBase::logoArea() const
{
    if (kitArt.panel != nullptr && kitArt.docs.hasRect ("logo"))
        return layoutRect ("logo", {});

    // A square at the right end of the plain header.
    auto s = uiScale();
    auto a = designArea();
    auto side = juce::roundToInt (s * 24.0f);
    // In a design 600 wide the badge spans 564 to 588, which leaves the same 12 pixel margin as
    // the header text, and 3 to 27 vertically inside the 30 pixel header.
    return { a.getX() + juce::roundToInt (s * (float) (designWidth - 36)),
             a.getY() + juce::roundToInt (s * 3.0f), side, side };
}

void EditorBase::resized()
{
    // The zoom is stored before anything is placed, because scaleFor multiplies by it when the art
    // is drawn.
    kitArt.uiScale = uiScale();

    // The About panel covers the whole window, margins included, not just the design area.
    if (aboutPanel != nullptr)
        aboutPanel->setBounds (getLocalBounds());

    if (kitArt.find ("logo") != nullptr)
    {
        logoBadge.setVisible (true);
        logoBadge.setBounds (logoArea());
    }
    else
    {
        // drawPlainHeader checks this visibility to decide whether its text has to make room.
        logoBadge.setVisible (false);
    }

    layoutContent (contentArea());
}

void EditorBase::paint (juce::Graphics& g)
{
    auto a = designArea();

    if (kitArt.panel == nullptr)
    {
        g.fillAll (Palette::ink);
        drawPlainHeader (g, a);
        return;
    }

    auto scale = kitArt.scaleFor (g);

    {
        juce::Graphics::ScopedSaveState saved (g);

        // An opaque panel hides the ink and the backdrop, but for its edge pixels: the design area
        // and the panel's edges may be up to a pixel apart, and a partly covered pixel shows them.
        if (! a.isEmpty() && panelIsOpaque (scale))
            g.excludeClipRegion (a.reduced (2));

        g.fillAll (Palette::ink);
        drawBackdrop (g);
    }

    if (a.isEmpty())
        return;

    drawPanel (g, a.toFloat(), scale);

    // The lettering is a separate picture over the panel, so it has to be drawn after it.
    if (kitArt.lettering != nullptr)
        kitArt.lettering->draw (g, a.toFloat(), scale, juce::RectanglePlacement::stretchToFit);
}

void EditorBase::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float scale)
{
    // The panel pointer is used unchecked here and in panelIsOpaque; paint calls both only after
    // its null test.
    kitArt.panel->draw (g, area, scale, juce::RectanglePlacement::stretchToFit);
}

bool EditorBase::panelIsOpaque (float scale) const
{
    const auto& picture = kitArt.panel->imageFor (scale);
    // This goes by the image format, not its pixels. A solid picture stored with an alpha channel
    // counts as see-through, which costs only some extra filling underneath.
    return picture.isValid() && ! picture.hasAlphaChannel();
}

void EditorBase::drawPlainHeader (juce::Graphics& g, juce::Rectangle<int> a)
{
    auto s = uiScale();
    auto header = juce::jmax (0, juce::jmin (a.getHeight(), juce::roundToInt (30.0f * s)));
    auto inset = juce::roundToInt (12.0f * s);
    auto x = a.getX() + inset;
    auto width = juce::jmax (0, a.getWidth() - 2 * inset);

    g.setColour (Palette::text);
    g.setFont (kitBoldFont (16.0f * s));
    g.drawText (product.name, x, a.getY(), width, header, juce::Justification::centredLeft, true);

    // The version and the rule stop short of the badge.
    if (logoBadge.isVisible())
    {
        // At zoom 1 in a 600 wide design the badge starts at 564, so the text and rule end at 558
        // and are 546 wide. Pulling x back to that limit when needed keeps the width from going
        // negative.
        auto right = logoBadge.getX() - juce::roundToInt (6.0f * s);
        x = juce::jmin (x, right);
        width = right - x;
    }

    g.setColour (Palette::muted);
    g.setFont (kitFont (12.0f * s));
    g.drawText (juce::String ("v") + product.version, x, a.getY(), width, header,
                juce::Justification::centredRight, true);

    g.setColour (Palette::line);
    g.drawHorizontalLine (a.getY() + header, (float) x, (float) (x + width));
}

void EditorBase::drawBackdrop (juce::Graphics& g)
{
    auto* backdrop = kitArt.find ("backdrop");

    if (backdrop == nullptr)
        return;

    auto& image = backdrop->imageFor (kitArt.scaleFor (g));

    if (! image.isValid())
        return;

    g.setTiledImageFill (image, 0, 0, 1.0f);
    g.fillAll();

    auto a = designArea();
    auto b = getLocalBounds();
    // These are the radii of circles through the corners of the design area and of the window. A
    // 900 by 600 area in a 900 by 800 window gives about 541 and 602, far enough apart for the
    // darkening to be drawn.
    auto inner = std::hypot ((float) a.getWidth(), (float) a.getHeight()) / 2.0f;
    auto outer = std::hypot ((float) b.getWidth(), (float) b.getHeight()) / 2.0f;

    // A window close to the design's shape has no margin worth darkening.
    if (inner * 1.02f >= outer)
        return;

    auto centre = b.toFloat().getCentre();
    juce::ColourGradient vignette (transparentBlack, centre,
                                   juce::Colours::black.withAlpha ((juce::uint8) 0x4d),
                                   centre.translated (0.0f, outer), true);
    // This second clear stop keeps the gradient transparent out to the design area's corners,
    // about 0.9 of the radius for 541 and 602, and black then rises to 77/255, about 30 %, at the
    // window's corners. The limits keep the stop strictly between the two ends.
    vignette.addColour (juce::jlimit (0.001, 0.999, (double) (inner / outer)), transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void EditorBase::applyInitialSize()
{
    setResizable (true, true);
    // The design size is also the minimum, so dragging cannot take the zoom below 1.
    setResizeLimits (designWidth, designHeight, 6000, 6000);
    auto zoom = initialScale (designWidth, designHeight);
    // Setting the size runs resized and with it layoutContent, so the controls placed there must
    // exist before this method is called.
    setSize (juce::roundToInt ((float) designWidth * zoom), juce::roundToInt ((float) designHeight * zoom));
}

float EditorBase::initialScale (int designWidthToFit, int designHeightToFit)
{
    std::vector<juce::Rectangle<int>> userAreas;
    auto& displays = juce::Desktop::getInstance().getDisplays();

    // The primary display and the one under the mouse are both considered, as the window may open
    // on either. If they are the same display it is listed twice, which does not change the
    // minimum.
    for (auto* display :
         { displays.getPrimaryDisplay(), displays.getDisplayForPoint (juce::Desktop::getMousePosition()) })
        if (display != nullptr)
            userAreas.push_back (display->userArea);

    return initialScaleFor (designWidthToFit, designHeightToFit, userAreas);
}

float EditorBase::initialScaleFor (int designWidthToFit, int designHeightToFit,
                                   const std::vector<juce::Rectangle<int>>& userAreas)
{
    if (designWidthToFit <= 0 || designHeightToFit <= 0)
        return 1.0f;

    auto found = false;
    int smallestWidth = 0, smallestHeight = 0;

    for (auto& area : userAreas)
    {
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            continue;

        // Width and height are reduced separately and may come from different displays: 1920 by
        // 1040 and 1280 by 1400 give 1280 by 1040.
        smallestWidth = found ? juce::jmin (smallestWidth, area.getWidth()) : area.getWidth();
        smallestHeight = found ? juce::jmin (smallestHeight, area.getHeight()) : area.getHeight();
        found = true;
    }

    if (! found)
        return 1.5f;

    // At most 70 % of the usable height and 90 % of the usable width, between 1 and 1.5 times.
    auto zoom = juce::jmin (0.7f * (float) smallestHeight / (float) designHeightToFit,
                            0.9f * (float) smallestWidth / (float) designWidthToFit);
    // For a 1000 by 600 design on a usable 1920 by 1040, the height allows 728 / 600 = 1.21 and
    // the width 1.73, so the zoom is 1.21. The lower limit wins for a design too large for the
    // display, which still opens at 1.
    return juce::jlimit (1.0f, 1.5f, zoom);
}

void EditorBase::reloadArt()
{
    // The store is shared by editors of the same resource table, so the others also decode their
    // pictures again at their next draw.
    if (kitArt.store != nullptr)
        kitArt.store->unloadAll();

    artReloaded();

    if (isShowing())
        repaint();
}

void EditorBase::showAbout()
{
    // The panel is built on first use and starts hidden, so it is not seen before it has its
    // bounds.
    if (aboutPanel == nullptr)
    {
        aboutPanel = std::make_unique<AboutPanel> (product);
        addChildComponent (*aboutPanel);
    }

    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setVisible (true);
    // Passing true also asks for keyboard focus, so that keys go to the panel and not to the
    // controls behind it.
    aboutPanel->toFront (true);
}

} // namespace facekit
