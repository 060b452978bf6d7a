#include "FaceSession.h"

#include <cmath>

namespace snapshot
{
namespace
{
// Left out of the table, one scene picture makes the editor choose its plain face.
constexpr const char* stemLeftOutForPlainFace = "flash";
constexpr int warmingTimeoutMs = 20000;

int picturesOfDensity (const facekit::ArtSource& art, int density)
{
    const auto suffix = juce::String (density) + "x_png";
    auto count = 0;

    for (int i = 0; i < art.count; ++i)
        if (juce::String (art.names[i]).endsWith (suffix))
            ++count;

    return count;
}
} // namespace

juce::Result FaceSession::create (render::RenderSource source, const FaceSetup& setup,
                                  std::unique_ptr<FaceSession>& session)
{
    std::unique_ptr<FaceSession> made (new FaceSession (std::move (source), setup));

    if (auto prepared = made->prepare(); prepared.failed())
        return prepared;

    session = std::move (made);
    return juce::Result::ok();
}

FaceSession::FaceSession (render::RenderSource source, const FaceSetup& setup)
    : audio (std::move (source)), face (setup)
{
}

FaceSession::~FaceSession()
{
    holder.removeAllChildren();
    editor.reset();
    processor.releaseResources();
}

juce::Result FaceSession::prepare()
{
    const auto set = audio.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor refused the " + set.getDescription() + " layout");

    processor.setRateAndBufferSizeDetails (audio.sampleRate, blockSize);
    processor.prepareToPlay (audio.sampleRate, blockSize);
    block.setSize (audio.numChannels, blockSize);

    // The control as the session starts, before the editor reads it.
    applyControl();

    if (face.fallback)
        plainArt = std::make_unique<EmbeddedArtWithout> (stemLeftOutForPlainFace);

    editor = plainArt != nullptr ? std::make_unique<ZarvEditor> (processor, plainArt->source())
                                 : std::make_unique<ZarvEditor> (processor);
    // Frames come from this session's clock, never from the timer's. Copies scaled for the screen
    // arrive from the art thread whenever it gets to them, so the pictures are drawn without
    // them, resampled as each frame asks.
    editor->stopFrameTimer();
    editor->useScaledCopies (false);
    editor->setSize (face.width, face.height);
    holder.setSize (face.width, face.height);
    holder.addAndMakeVisible (*editor);
    repaints = &RepaintRecorder::install (holder);
    // With an alpha channel, as the window's peer keeps its picture on this system.
    window = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) face.width * face.scale),
                          juce::roundToInt ((float) face.height * face.scale), true);
    if (! hasPixels (window))
        return outOfMemoryFor (face);
    waitForWarmPictures();
    return juce::Result::ok();
}

void FaceSession::waitForWarmPictures()
{
    if (! editor->showsScene())
        return;

    // The first paint asks for the density it needs; the frames then draw from the decoded
    // pictures, as a window's would once its art has warmed.
    picture();
    const auto wanted = picturesOfDensity (embeddedArt(), editor->getWarmedDensity());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) warmingTimeoutMs;

    while ((int) editor->getWarmCache().size() < wanted && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void FaceSession::applyControl()
{
    auto* parameter = processor.parameters.getParameter ("zarv");

    while (nextControlStep < face.control.size() && face.control[nextControlStep].at <= now() + 1e-9)
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (face.control[nextControlStep].value));
        ++nextControlStep;
    }
}

void FaceSession::playUntil (juce::int64 sample)
{
    // Whole blocks, as a host's callback plays them; a frame sees the blocks that ended by its time.
    while (samplesPlayed + blockSize <= sample)
    {
        audio.audio->read (block);
        processor.processBlock (block, noMidi);
        samplesPlayed += blockSize;
    }
}

float FaceSession::reaction() const
{
    if (auto* scene = editor->getScene())
        return scene->getSquash();

    return editor->getPlainGlow();
}

void FaceSession::nextFrame()
{
    playFrameAudio();
    stepFrame();
}

void FaceSession::playFrameAudio()
{
    ++frames;
    applyControl();
    playUntil ((juce::int64) std::floor (now() * audio.sampleRate));
}

void FaceSession::stepFrame()
{
    const auto before = reaction();
    editor->frameTick ((float) (1.0 / frameRate));
    reacted = reaction() > before + (editor->showsScene() ? 0.0f : 0.1f);
}

void FaceSession::runUntil (double seconds)
{
    while (now() < seconds - 1e-9)
        nextFrame();
}

juce::RectangleList<int> FaceSession::paintAskedFor()
{
    juce::RectangleList<int> asked;

    for (auto& area : repaints->areas)
        asked.add (area);

    repaints->areas.clear();

    if (asked.isEmpty())
        return {};

    // Painted as a window's peer paints: the editor with its children, clipped to the region.
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (face.scale));
    g.reduceClipRegion (asked);
    editor->paintEntireComponent (g, true);
    return asked;
}

juce::Image FaceSession::picture() const
{
    // As the framework's component snapshot, which would paint into an image it could not allocate.
    const auto width = juce::roundToInt (face.scale * (float) editor->getWidth());
    const auto height = juce::roundToInt (face.scale * (float) editor->getHeight());
    juce::Image image (editor->isOpaque() ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
    if (! hasPixels (image))
        return {};

    juce::Graphics g (image);
    if (width != editor->getWidth() || height != editor->getHeight())
        g.addTransform (juce::AffineTransform::scale ((float) width / (float) editor->getWidth(),
                                                      (float) height / (float) editor->getHeight()));
    editor->paintEntireComponent (g, true);
    return image;
}

bool hasPixels (const juce::Image& image)
{
    auto shared = image; // the bitmap view takes a writable handle; pixels are shared, not copied
    return shared.isValid() &&
           juce::Image::BitmapData (shared, 0, 0, 1, 1, juce::Image::BitmapData::readOnly).data != nullptr;
}

juce::Result outOfMemoryFor (const FaceSetup& face)
{
    return juce::Result::fail ("not enough memory for a picture of " +
                               juce::String (juce::roundToInt ((float) face.width * face.scale)) + "x" +
                               juce::String (juce::roundToInt ((float) face.height * face.scale)) +
                               " pixels");
}
} // namespace snapshot
