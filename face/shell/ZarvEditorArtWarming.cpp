#include "ZarvEditor.h"

namespace
{
/** Decodes one embedded picture on the pool's thread and sends it back to the message thread. */
class WarmJob : public juce::ThreadPoolJob
{
public:
    WarmJob (juce::Component::SafePointer<ZarvEditor> editorToFeed, const juce::String& pictureStem,
             const char* pictureBytes, int byteCount, int pictureDensity)
        : juce::ThreadPoolJob (pictureStem), editor (editorToFeed), stem (pictureStem), bytes (pictureBytes),
          size (byteCount), density (pictureDensity)
    {
    }

    JobStatus runJob() override
    {
        // The framework's pool names its threads alike; this name tells the decoder apart.
        juce::Thread::setCurrentThreadName ("Zarv art");

        auto picture = juce::ImageFileFormat::loadFrom (bytes, (size_t) size);
        juce::MessageManager::callAsync ([target = editor, name = stem, picture, d = density]
                                         { ZarvEditor::takeWarmedPicture (target, name, picture, d); });
        return jobHasFinished;
    }

private:
    juce::Component::SafePointer<ZarvEditor> editor;
    juce::String stem;
    const char* bytes;
    int size;
    int density;
};
} // namespace

void ZarvEditor::warmArt (int density)
{
    warmPool.removeAllJobs (true, 2000);
    // The removed jobs took any copies still being scaled with them.
    scaledPictures.clear();
    warmCache.clear();
    warmedDensity = density;
    warmsPending = 0;

    const auto suffix = juce::String (density) + "x_png";
    juce::Component::SafePointer<ZarvEditor> self (this);

    for (int i = 0; i < artSource.count; ++i)
    {
        const juce::String name (artSource.names[i]);

        if (! name.endsWith (suffix))
            continue;

        auto size = 0;
        auto* bytes = artSource.get (artSource.names[i], size);

        if (bytes != nullptr && size > 0)
        {
            ++warmsPending;
            warmPool.addJob (
                new WarmJob (self, name.dropLastCharacters (suffix.length()), bytes, size, density), true);
        }
    }
}

void ZarvEditor::takeWarmedPicture (juce::Component::SafePointer<ZarvEditor> editor, const juce::String& stem,
                                    const juce::Image& picture, int density)
{
    if (editor == nullptr || density != editor->warmedDensity)
        return;

    --editor->warmsPending;

    if (! picture.isValid())
        return;

    editor->warmCache[stem] = picture;

    // Drawing it once now, outside the frames that show it, readies the picture for drawing.
    juce::Image scratch (juce::Image::ARGB, 2, 2, true);
    juce::Graphics g (scratch);
    g.drawImage (picture, { 0.0f, 0.0f, 2.0f, 2.0f }, juce::RectanglePlacement::stretchToFit, false);
}
