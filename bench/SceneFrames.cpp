// Writes PNG pictures of the painted scene while the drums play, for reviewing the layers by eye:
// every reaction level at rest and on a hit, and dissolves halfway, at the zooms asked for.
#include "SceneRig.h"

#include <iostream>

namespace
{
constexpr float frameSeconds = 1.0f / 60.0f;

bool write (const SceneRig& rig, const juce::File& file)
{
    juce::FileOutputStream stream (file);

    // A juce::FileOutputStream opens an existing file at its end, so it is wound back and cut to
    // nothing first; otherwise the new picture would be appended to the old one.
    if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
        return false;

    return juce::PNGImageFormat().writeImageToStream (rig.image(), stream);
}

// Stops on the first frame where the squash is past half and the pose is not 5. It gives up after
// 600 frames, ten seconds, and then leaves the rig at the last of them.
void playUntilAHit (SceneRig& rig)
{
    for (int i = 0; i < 600; ++i)
    {
        rig.frame (frameSeconds);

        if (rig.motion().getShown().shownSquash > 0.5f && rig.motion().getShown().shownPose != 5)
            return;
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: scene_frames OUTPUT_FOLDER [ZOOM...]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory().wasOk())
    {
        std::cerr << "scene_frames: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::vector<float> zooms;

    for (int i = 2; i < argc; ++i)
        zooms.push_back (juce::String (argv[i]).getFloatValue());

    if (zooms.empty())
        zooms = { 1.0f, 2.0f };

    auto failed = false;
    // A failed picture is noted and the rest are still tried; the exit code is then 1.
    auto save = [&] (const SceneRig& rig, const juce::String& name)
    {
        auto file = folder.getChildFile (name + ".png");

        if (! write (rig, file))
        {
            std::cerr << "scene_frames: cannot write " << file.getFullPathName() << "\n";
            failed = true;
        }
    };

    for (auto zoom : zooms)
    {
        const auto tag = "@" + juce::String (zoom, 1) + "x";

        for (auto control : { 0.0f, 20.0f, 35.0f, 50.0f, 75.0f, 100.0f })
        {
            // A new rig for each level, so no motion or drum position carries over from the one
            // before.
            SceneRig rig (zoom, control);
            const auto name = "level" + juce::String ((int) control);
            rig.paintAll();
            save (rig, name + "-rest" + tag);

            playUntilAHit (rig);
            // frame() moves the scene without painting it, so the image is stale until the canvas
            // is painted again.
            rig.paintAll();
            save (rig, name + "-hit" + tag);

            for (int i = 0; i < 6; ++i)
                rig.frame (frameSeconds);

            rig.paintAll();
            save (rig, name + "-after" + tag);
        }

        for (auto [from, to] :
             { std::pair { 35.0f, 50.0f }, std::pair { 75.0f, 100.0f }, std::pair { 100.0f, 0.0f } })
        {
            SceneRig rig (zoom, from);

            for (int i = 0; i < 30; ++i)
                rig.frame (frameSeconds);

            rig.setControl (to);

            // The picture is taken 8 frames, about 0.13 s, after the control moves, to catch the
            // dissolve part way.
            for (int i = 0; i < 8; ++i)
                rig.frame (frameSeconds);

            rig.paintAll();
            save (rig, "dissolve" + juce::String ((int) from) + "to" + juce::String ((int) to) + tag);
        }
    }

    return failed ? 1 : 0;
}
