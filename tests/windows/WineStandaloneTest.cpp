// The Windows build of the standalone application, run under Wine on this machine's display (a
// virtual one in the test run): its window shows the face as the snapshot tool draws it, and the
// window's close button quits it with its settings kept. Run by tools/test-windows, which names
// the Windows build's program in ZARV_WINDOWS_STANDALONE; skipped without it.

#include "PictureDifference.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// The framework's frame around a resizable window's content, and its resizing corner's side.
constexpr int frameThickness = 4;
constexpr int cornerSize = 20;

/** Polls until the check holds or the time is up. */
bool waitFor (std::chrono::milliseconds limit, const std::function<bool()>& check)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! check())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (200ms);
    }
    return true;
}

/** The shown top-level window of this name, or 0. */
Window findWindow (Display* display, const char* name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        char* title = nullptr;
        XWindowAttributes attributes = {};
        if (XFetchName (display, children[i], &title) != 0 && title != nullptr)
        {
            if (juce::String (title) == name &&
                XGetWindowAttributes (display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree (title);
        }
    }
    XFree (children);
    return found;
}

juce::Image grab (Display* display, Window window)
{
    XWindowAttributes attributes = {};
    XGetWindowAttributes (display, window, &attributes);
    auto* pixels = XGetImage (display, window, 0, 0, (unsigned int) attributes.width,
                              (unsigned int) attributes.height, AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};
    juce::Image picture (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (pixels, x, y);
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                              (juce::uint8) ((pixel >> 8) & 0xff),
                                              (juce::uint8) (pixel & 0xff)));
        }
    XDestroyImage (pixels);
    return picture;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() && b.isValid() && PictureDifference::between (a, b).largestPixel == 0;
}

void closeWindow (Display* display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void savePng (const juce::Image& picture, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

/** Runs a program to its end; whether it ended with status 0. */
bool runToTheEnd (const juce::StringArray& command)
{
    juce::ChildProcess program;
    return program.start (command, 0) && program.waitForProcessToFinish (120000) &&
           program.getExitCode() == 0;
}

/** The snapshot tool's picture of the face at rest, at this size. */
juce::Image snapshotAtRest (const juce::File& file, int width, int height)
{
    if (! runToTheEnd ({ ZARV_SNAPSHOT_BINARY, "--at", "0", "--size",
                         juce::String (width) + "x" + juce::String (height), file.getFullPathName() }))
        return {};
    return juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::RGB);
}

juce::File scratchPrefix()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("zarv-wine-" + juce::Uuid().toString());
}
} // namespace

TEST (StandaloneUnderWine, DrawsTheFaceAndQuitsOnItsCloseButtonKeepingItsSettings)
{
    const auto* program = std::getenv ("ZARV_WINDOWS_STANDALONE");
    if (program == nullptr)
        GTEST_SKIP() << "ZARV_WINDOWS_STANDALONE does not name the Windows build's Zarv.exe";

    juce::ScopedJuceInitialiser_GUI framework;
    // A Wine prefix of the test's own: its own users' folders, so its own settings.
    const auto prefix = scratchPrefix();
    const auto grabs = juce::File (ZARV_GRAB_DIR);
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display";

    juce::ChildProcess application;
    ASSERT_TRUE (
        application.start (juce::StringArray { ZARV_RUN_UNDER_WINE, prefix.getFullPathName(), program }, 0));

    // A new prefix is set up first, which takes a few seconds.
    Window window = 0;
    ASSERT_TRUE (waitFor (120s, [&] { return (window = findWindow (display, "Zarv")) != 0; }))
        << "no window named Zarv appeared";

    // Drawn once two grabs a second apart agree (the face at rest does not move).
    juce::Image shown, previous;
    EXPECT_TRUE (waitFor (30s,
                          [&]
                          {
                              previous = shown;
                              std::this_thread::sleep_for (1s);
                              shown = grab (display, window);
                              return samePixels (shown, previous);
                          }));
    ASSERT_TRUE (shown.isValid());
    savePng (shown, grabs.getChildFile ("standalone-under-wine.png"));

    // The editor fills the window inside the framework's resizable frame, below its title bar (and,
    // with the input muted, the bar that says so), at the face's 4:3 shape; the frame's resizing
    // corner is drawn over the editor's, so that corner is left out of both pictures.
    const auto width = shown.getWidth() - 2 * frameThickness;
    const auto height = width * 3 / 4;
    ASSERT_GT (shown.getHeight(), height + frameThickness);
    auto face =
        shown.getClippedImage ({ frameThickness, shown.getHeight() - frameThickness - height, width, height })
            .createCopy();
    auto reference = snapshotAtRest (grabs.getChildFile ("snapshot-at-rest.png"), width, height);
    ASSERT_TRUE (reference.isValid()) << "the snapshot tool gave no picture";
    for (auto* picture : { &face, &reference })
        juce::Graphics (*picture).fillRect (width - cornerSize, height - cornerSize, cornerSize, cornerSize);
    const auto difference = PictureDifference::between (face, reference);
    std::cout << "[ window   ] " << width << " x " << height << " face: " << difference.describe() << "\n";
    EXPECT_TRUE (difference.withinRounding()) << difference.describe();
    if (! difference.withinRounding())
        savePng (face, grabs.getChildFile ("face-under-wine.png"));

    closeWindow (display, window);
    EXPECT_TRUE (application.waitForProcessToFinish (30000)) << "it did not quit on its close button";
    EXPECT_EQ (application.getExitCode(), 0u);
    XCloseDisplay (display);

    // Where the framework keeps a Windows user's settings: their application data.
    juce::Array<juce::File> kept;
    prefix.getChildFile ("drive_c/users").findChildFiles (kept, juce::File::findFiles, true, "Zarv.settings");
    ASSERT_EQ (kept.size(), 1) << "no settings file in the user's application data";
    EXPECT_TRUE (kept[0].getFullPathName().contains ("AppData/Roaming/Zarv/")) << kept[0].getFullPathName();
    const auto settings = juce::parseXMLIfTagMatches (kept[0].loadFileAsString(), "PROPERTIES");
    ASSERT_NE (settings, nullptr);
    auto keptState = false;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        keptState = keptState || value->getStringAttribute ("name") == "filterState";
    EXPECT_TRUE (keptState) << "the processor's state was not kept";

    prefix.deleteRecursively();
}

TEST (SnapshotToolUnderWine, DrawsTheLinuxBuildsBytesAtTwiceTheDensityOnAHit)
{
    const auto* program = std::getenv ("ZARV_WINDOWS_SNAPSHOT");
    if (program == nullptr)
        GTEST_SKIP() << "ZARV_WINDOWS_SNAPSHOT does not name the Windows build's zarv-snapshot.exe";

    juce::ScopedJuceInitialiser_GUI framework;
    const auto prefix = scratchPrefix();
    const auto pictures = juce::File (ZARV_GRAB_DIR);
    ASSERT_TRUE (pictures.createDirectory().wasOk());
    const auto windowsPicture = pictures.getChildFile ("snapshot-windows-2x.png");
    const auto linuxPicture = pictures.getChildFile ("snapshot-linux-2x.png");
    // A kick has just hit at 1.283 s: the processor's gain reduction and the scene's motion both
    // show in the picture.
    const juce::StringArray session { "--at", "1.283", "--scale", "2" };

    auto underWine = juce::StringArray { ZARV_RUN_UNDER_WINE, prefix.getFullPathName(), program };
    underWine.addArray (session);
    underWine.add ("Z:" + windowsPicture.getFullPathName());
    auto here = juce::StringArray { ZARV_SNAPSHOT_BINARY };
    here.addArray (session);
    here.add (linuxPicture.getFullPathName());
    ASSERT_TRUE (runToTheEnd (underWine));
    ASSERT_TRUE (runToTheEnd (here));

    juce::MemoryBlock windowsBytes, linuxBytes;
    ASSERT_TRUE (windowsPicture.loadFileAsData (windowsBytes));
    ASSERT_TRUE (linuxPicture.loadFileAsData (linuxBytes));
    EXPECT_GT (linuxBytes.getSize(), 100000u);
    EXPECT_TRUE (windowsBytes == linuxBytes)
        << PictureDifference::between (juce::ImageFileFormat::loadFrom (windowsPicture),
                                       juce::ImageFileFormat::loadFrom (linuxPicture))
               .describe();
    prefix.deleteRecursively();
}
