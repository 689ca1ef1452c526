/*
 * Turns picture files into the images that a profile's art is made of. load reads the frames
 * first, then the title and light maps, which must match the frames' size, and last the blur
 * levels of the cover. It asks shouldStop between files and returns what it has when told to stop.
 * A fault in the frames, or a title or map of the wrong size, drops all the moving parts with a
 * note, but the levels are still loaded.
 */
#include "artwork/ArtSet.h"

#include "engine/InputFile.h"

#include "kits/StoreImage.h"

juce::Image ArtDecoding::decodeFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! InputFile::read (file, ArtLimits::maxFileBytes, data).ok() || data.getSize() == 0)
        return {};

    // The size is read before decoding, so a small file that declares a huge picture is turned
    // away before memory is spent on its pixels.
    int width = 0, height = 0;
    if (! StoreImage::readSize (data.getData(), data.getSize(), width, height) || width < 1 || height < 1
        || width > ArtLimits::maxWidth || height > ArtLimits::maxHeight)
        return {};

    return StoreImage::decode (data.getData(), data.getSize());
}

bool ArtDecoding::cropTitle (const juce::Image& canvas, juce::Image& title, juce::Rectangle<float>& rect)
{
    title = {};
    if (! canvas.isValid())
        return false;

    const auto w = canvas.getWidth(), h = canvas.getHeight();
    // Starts as an inside-out box that the first visible pixel corrects; maxX stays -1 if there is
    // none.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    {
        const juce::Image::BitmapData data (canvas, juce::Image::BitmapData::readOnly);
        // An alpha of 2 or less out of 255 counts as empty, so a barely visible haze does not
        // widen the box.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (data.getPixelColour (x, y).getAlpha() > 2)
                {
                    minX = juce::jmin (minX, x);
                    maxX = juce::jmax (maxX, x);
                    minY = juce::jmin (minY, y);
                    maxY = juce::jmax (maxY, y);
                }
    }
    if (maxX < 0)
        return false;

    // Both edges are inclusive, hence the + 1: columns 10 to 19 are 10 wide. On a canvas 100 wide,
    // rect then has x 0.1 and width 0.1.
    const juce::Rectangle<int> box (minX, minY, maxX - minX + 1, maxY - minY + 1);
    rect = { (float) minX / (float) w, (float) minY / (float) h, (float) box.getWidth() / (float) w,
             (float) box.getHeight() / (float) h };
    // A clipped image shares the canvas's pixels; the copy lets the full canvas be freed.
    title = canvas.getClippedImage (box).createCopy();
    return true;
}

MotionKind motionKindOf (const juce::String& motionName)
{
    if (motionName == "liquid")
        return MotionKind::liquid;
    if (motionName == "city")
        return MotionKind::city;
    // Unknown names, and an empty one, end up here.
    return MotionKind::crossFade;
}

ArtSet ArtSet::load (const Files& files, const std::function<bool()>& shouldStop)
{
    ArtSet art;
    art.key = files.key;
    // The first level file alone decides this; without it no other file is looked at.
    art.builtIn = ! files.levels[0].existsAsFile();
    if (art.builtIn)
        return art;

    const auto dropFrames = [&art] (const juce::String& why) {
        art.frames.clear();
        art.lights.clear();
        art.title = {};
        art.motion.clear();
        art.notes.add (why);
    };

    // Frames
    juce::int64 pixels = 0;
    for (const auto& file : files.frames)
    {
        if (shouldStop())
            return art;
        auto frame = ArtDecoding::decodeFile (file);
        if (! frame.isValid())
        {
            dropFrames ("a frame cannot be read: " + file.getFileName());
            break;
        }
        if (! art.frames.empty() && frame.getBounds() != art.frames.front().getBounds())
        {
            dropFrames ("a frame's size differs from the first frame's: " + file.getFileName());
            break;
        }
        // The total runs over all frames, and the cast makes the product 64-bit.
        pixels += (juce::int64) frame.getWidth() * frame.getHeight();
        if (pixels > ArtLimits::maxFramePixels)
        {
            dropFrames ("the frames are too large");
            break;
        }
        art.frames.push_back (frame.getFormat() == juce::Image::RGB ? frame : frame.convertedToFormat (juce::Image::RGB));
    }
    // A single frame has nothing to move to, so it is dropped, and with it the title and lights
    // are skipped.
    if (art.frames.size() < 2)
        art.frames.clear();

    if (! art.frames.empty())
    {
        const auto size = art.frames.front().getBounds();
        art.motion = files.motion;

        // Title
        if (files.title != juce::File() && ! shouldStop())
        {
            // An unreadable or fully transparent title only leaves the title empty; one of another
            // size drops the frames as well.
            const auto canvas = ArtDecoding::decodeFile (files.title);
            if (canvas.isValid() && canvas.getBounds() != size)
                dropFrames ("the title's size differs from the frames'");
            else if (! ArtDecoding::cropTitle (canvas, art.title, art.titleRect))
                art.title = {};
        }

        // Lights: one map per frame, or none at all
        if (! art.frames.empty() && files.lights.size() == (int) art.frames.size())
        {
            int lineStride = 0, pixelStride = 0;
            Lights::rgbGeometry (size.getWidth(), lineStride, pixelStride);
            for (int i = 0; i < files.lights.size() && ! art.frames.empty(); ++i)
            {
                if (shouldStop())
                    return art;
                // An unreadable map still goes to build as an invalid image, so that lights keeps
                // one entry per frame and the indexes match.
                const auto map = ArtDecoding::decodeFile (files.lights[i]);
                if (map.isValid() && map.getBounds() != size)
                {
                    dropFrames ("a light map's size differs from the frames': " + files.lights[i].getFileName());
                    break;
                }
                art.lights.push_back (Lights::build (map, art.frames[(size_t) i], lineStride, pixelStride));
            }
        }
    }

    // Blur levels of the cover
    for (int n = 0; n < levelCount; ++n)
    {
        if (shouldStop())
            return art;
        // A level that cannot be read stays an invalid image in its own place, and the others keep
        // their index.
        art.levels[(size_t) n] = ArtDecoding::decodeFile (files.levels[(size_t) n]);
    }
    return art;
}
