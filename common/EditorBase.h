#pragma once

#include "ArtStore.h"
#include "Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace facekit
{

/** What a product tells the kit about itself. The product fills it from its build settings, so
    the strings are fixed when the program is built. */
struct ProductInfo
{
    const char* name = "";
    const char* version = "";
    /** The maker's name, on the badge and in the about panel. */
    const char* maker = "";
    /** The maker's site; only an https address is ever opened. */
    const char* website = "";
};

/** True for the only kind of address the about panel will open: an https URL. */
bool isOpenableSite (const juce::String& address);

/** The base of every product editor: fits the product's design space into the window, keeps the
    editor's kit art current, installs the kit look, draws the face panel or a plain header, and
    hosts the maker's badge and the about panel. */
class EditorBase : public juce::AudioProcessorEditor
{
public:
    /** The maker's badge; a click shows the about panel. */
    class LogoBadge : public juce::Button
    {
    public:
        explicit LogoBadge (const juce::String& makerName);

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        const KitArt* kitArt = nullptr;
    };

    /** Covers the editor with the product's name and version, the maker's name and site. */
    class AboutPanel : public juce::Component
    {
    public:
        explicit AboutPanel (const ProductInfo& info);
        ~AboutPanel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        LookAndFeel look;
        juce::Label titleLabel, versionLabel, makerLabel;
        juce::TextButton siteButton, closeButton;
    };

    EditorBase (juce::AudioProcessor& processor, const ArtSource& source, int designWidth, int designHeight,
                const ProductInfo& product);
    ~EditorBase() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called at the end of every layout with the rectangle the product's controls go in. */
    virtual void layoutContent (juce::Rectangle<int> content);
    /** Called after `reloadArt` dropped the decoded pictures. */
    virtual void artReloaded();
    /** Draws the panel picture into the design area at the context's scale; a product may draw
        it from pictures of its own that it keeps ready for the screen. */
    virtual void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float scale);
    /** True when the panel drawPanel draws at this scale covers the design area and is opaque, so
        that what lies under it is not drawn: by default, when the panel picture has no alpha. */
    virtual bool panelIsOpaque (float scale) const;

    juce::Rectangle<int> designArea() const;
    float uiScale() const;
    juce::Rectangle<int> layoutRect (const juce::String& name, juce::Rectangle<float> fallback) const;
    juce::Rectangle<int> contentArea() const;
    juce::Rectangle<int> logoArea() const;
    void drawBackdrop (juce::Graphics& g);

    void applyInitialSize();
    static float initialScale (int designWidth, int designHeight);
    /** The first zoom for screens with these usable areas; empty areas are ignored. */
    static float initialScaleFor (int designWidth, int designHeight,
                                  const std::vector<juce::Rectangle<int>>& userAreas);

    void reloadArt();
    void showAbout();

    const KitArt& getKitArt() const noexcept { return kitArt; }
    LogoBadge& getLogoBadge() noexcept { return logoBadge; }
    AboutPanel* getAboutPanel() const noexcept { return aboutPanel.get(); }

private:
    void drawPlainHeader (juce::Graphics& g, juce::Rectangle<int> area);

    std::unique_ptr<AboutPanel> aboutPanel;
    std::shared_ptr<ArtStoreCache> cache;
    KitArt kitArt;
    LogoBadge logoBadge;
    LookAndFeel look;
    int designWidth = 0;
    int designHeight = 0;
    ProductInfo product;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};

} // namespace facekit
