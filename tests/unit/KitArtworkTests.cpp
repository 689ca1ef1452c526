// Kit art: blur levels cross-faded by the blur radius, frames blended and
// cached, the title crop, light maps, and how damaged or mismatched art
// files degrade when they are decoded.
#include "ArtworkTestSupport.h"
#include "KitTestSupport.h"

#include "artwork/KitArtwork.h"

#include <gtest/gtest.h>

using ArtworkTest::filled;

namespace
{
    // Red climbs by 30 a level and green falls by 20, from (0, 200, 90) for level 0 to (210, 60,
    // 90) for level 7, so both stay within a byte. Neighbouring levels are far enough apart for
    // one pixel to tell which level was drawn.
    juce::Colour levelColour (int n)
    {
        return juce::Colour ((juce::uint8) (30 * n), (juce::uint8) (200 - 20 * n), 90);
    }

    ArtSet levelSet()
    {
        ArtSet art;
        art.key = "kit/cover";
        art.builtIn = false;
        for (int n = 0; n < ArtSet::levelCount; ++n)
            art.levels[(size_t) n] = filled (64, 32, levelColour (n));
        return art;
    }

    // Samples the centre of the area, x 10 + 80 / 2 = 50 and y 10 + 40 / 2 = 30, on a black
    // canvas. Scaling the cover about its middle leaves that point in place, so only the choice
    // and opacity of the levels affect it.
    juce::Colour drawnAt (const KitArtwork& artwork, float blurPx)
    {
        juce::Image image (juce::Image::RGB, 100, 60, true);
        {
            juce::Graphics g (image);
            artwork.drawArtwork (g, { 10.0f, 10.0f, 80.0f, 40.0f }, blurPx);
        }
        return image.getPixelAt (50, 30);
    }
}

TEST (KitArtwork, BlurRadiusPicksTwoLevelsAndTheUpperOpacity)
{
    // The rows agree with levels placed at half their blur strength: level 1 at 2 px, level 2 at
    // 4, level 5 at 14, level 6 at 18 and level 7 at 22. So 3.0 lies (3 - 2) / (4 - 2) = 0.5 of
    // the way from level 1 to level 2, and 22.4 is held at the last pair. A radius exactly on a
    // level keeps the level below as the lower one: 2.0 gives lower 0 with opacity 1, not lower 1
    // with opacity 0.
    const struct { float blurPx; int lower; float opacity; } cases[] = {
        { 22.4f, 6, 1.0f }, { 0.4f, 0, 0.2f }, { 2.0f, 0, 1.0f }, { 3.0f, 1, 0.5f },
        { 0.0f, 0, 0.0f },  { 20.0f, 6, 0.5f }, { 14.0f, 4, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto mix = KitArtwork::mixFor (c.blurPx);
        EXPECT_EQ (mix.lower, c.lower) << c.blurPx;
        EXPECT_NEAR (mix.upperOpacity, c.opacity, 1e-5f) << c.blurPx;
    }
}

TEST (KitArtwork, CoverIsDrawnFromItsLevelsAndMissingLevelsDrawNothing)
{
    KitArtwork artwork;
    artwork.adopt (levelSet());

    EXPECT_TRUE (ArtworkTest::near (drawnAt (artwork, 22.4f), levelColour (7), 2)) << "level 7 covers level 6";
    EXPECT_TRUE (ArtworkTest::near (drawnAt (artwork, 0.0f), levelColour (0), 2));
    const auto half = levelColour (1).interpolatedWith (levelColour (2), 0.5f);
    EXPECT_TRUE (ArtworkTest::near (drawnAt (artwork, 3.0f), half, 3)) << drawnAt (artwork, 3.0f).toDisplayString (false);

    // The cover is enlarged by 6 % about the area: it reaches past the area's edges.
    juce::Image image (juce::Image::RGB, 100, 60, true);
    {
        juce::Graphics g (image);
        artwork.drawArtwork (g, { 10.0f, 10.0f, 80.0f, 40.0f }, 0.0f);
    }
    // A width of 80 x 1.06 = 84.8 about x 50 puts the left edge at 7.6: column 8 is covered
    // although the area starts at 10, and column 5 is still background.
    EXPECT_TRUE (ArtworkTest::near (image.getPixelAt (8, 30), levelColour (0), 2));
    EXPECT_EQ (image.getPixelAt (5, 30), juce::Colour (0xFF000000));

    auto missing = levelSet();
    for (auto& level : missing.levels)
        level = {};
    artwork.adopt (missing);
    EXPECT_EQ (drawnAt (artwork, 10.0f), juce::Colour (0xFF000000)) << "the dark well shows";
}

TEST (KitArtwork, BlendedFrameKeysAndCache)
{
    KitArtwork artwork;
    artwork.adopt (ArtworkTest::frames (8));

    // Position 1 of 8 frames: frame 6 fully covered by frame 7.
    const auto& last = artwork.blendedFrame (1.0f);
    // The key packs the lower frame's index and the upper frame's opacity as a byte: index x 256 +
    // opacity, here 1791. The end position uses the last pair at full opacity, so no ninth frame
    // is needed.
    EXPECT_EQ (artwork.getBlendedKey(), 6 * 256 + 255);
    EXPECT_EQ (last.getPixelAt (3, 3), juce::Colour (0xFFFFFFFF));

    artwork.adopt (ArtworkTest::frames (2));
    const auto& half = artwork.blendedFrame (0.5f);
    EXPECT_EQ (artwork.getBlendedKey(), 128) << "127.5 rounds to the even 128";
    const auto* pixels = half.getPixelData();
    const auto grey = half.getPixelAt (3, 3);
    EXPECT_NEAR (grey.getRed(), 128, 1);

    // 0.502 x 255 = 128.01 rounds to the cached 128, so the same image comes back; 0.504 x 255 =
    // 128.52 rounds to 129 and blends again.
    EXPECT_EQ (&artwork.blendedFrame (0.502f), &half);
    EXPECT_EQ (artwork.getBlendedKey(), 128);
    artwork.blendedFrame (0.504f);
    EXPECT_EQ (artwork.getBlendedKey(), 129);
    // A new blend overwrites the pixels of the previous one, so a reference from an earlier call,
    // such as half, no longer shows the old picture.
    EXPECT_EQ (artwork.blendedFrame (0.504f).getPixelData(), pixels) << "the blended image is reused, not reallocated";

    // The glow: the lower half's mean, 35 % of the way to white.
    EXPECT_NEAR (artwork.getGlowColour().getRed(), 129 + (255 - 129) * 0.35f, 2.0f);
}

TEST (KitArtwork, TitleIsCroppedToItsVisiblePixels)
{
    auto canvas = filled (100, 50, juce::Colours::transparentBlack, juce::Image::ARGB);
    canvas.setPixelAt (10, 20, juce::Colours::white);
    // Were this pixel counted, the crop would grow to 51 x 11 pixels, columns 10 to 60 and rows 20
    // to 30.
    canvas.setPixelAt (60, 30, juce::Colours::white.withAlpha ((juce::uint8) 2)); // too faint to count

    juce::Image title;
    juce::Rectangle<float> rect;
    ASSERT_TRUE (ArtDecoding::cropTitle (canvas, title, rect));
    EXPECT_FLOAT_EQ (rect.getX(), 0.1f);
    EXPECT_FLOAT_EQ (rect.getY(), 0.4f);
    EXPECT_FLOAT_EQ (rect.getWidth(), 0.01f);
    EXPECT_FLOAT_EQ (rect.getHeight(), 0.02f);
    EXPECT_EQ (title.getWidth(), 1);
    EXPECT_EQ (title.getHeight(), 1);
    // A clipped juce::Image shares its parent's pixels, so this red would show through a crop that
    // had not been copied.
    canvas.setPixelAt (10, 20, juce::Colours::red);
    EXPECT_EQ (title.getPixelAt (0, 0), juce::Colour (0xFFFFFFFF)) << "an independent copy";

    // title still holds the crop from above, so this also checks that a failed crop clears its
    // output.
    EXPECT_FALSE (ArtDecoding::cropTitle (filled (100, 50, juce::Colours::transparentBlack, juce::Image::ARGB), title, rect));
    EXPECT_FALSE (title.isValid());
}

TEST (KitArtwork, TitleFadesInAndRisesIntoPlace)
{
    auto art = ArtworkTest::frames (2, 100, 50);
    art.title = filled (20, 10, juce::Colours::red, juce::Image::ARGB);
    // On a 100 x 50 area this is x 50 to 70 and y 25 to 35, which places the samples: (55, 27)
    // inside, (55, 23) above and (45, 27) to the left.
    art.titleRect = { 0.5f, 0.5f, 0.2f, 0.2f };
    KitArtwork artwork;
    artwork.adopt (art);

    const auto titleAt = [&artwork] (float position) {
        juce::Image image (juce::Image::RGB, 100, 50, true);
        juce::Graphics g (image);
        artwork.drawArtTitle (g, { 0.0f, 0.0f, 100.0f, 50.0f }, position);
        return image;
    };
    EXPECT_EQ (titleAt (0.12f).getPixelAt (55, 27), juce::Colour (0xFF000000));
    const auto full = titleAt (1.0f);
    EXPECT_EQ (full.getPixelAt (55, 27), juce::Colour (0xFFFF0000));
    EXPECT_EQ (full.getPixelAt (55, 23), juce::Colour (0xFF000000));
    EXPECT_EQ (full.getPixelAt (45, 27), juce::Colour (0xFF000000));
    const auto rising = titleAt (0.3f); // part way: lower and fainter
    // Row 33 is near the bottom of the resting rectangle, so a title shifted a few pixels down
    // still covers it. Red strictly between 0 and 255 over black means that it is drawn partly
    // opaque.
    EXPECT_LT (rising.getPixelAt (55, 33).getRed(), 255);
    EXPECT_GT (rising.getPixelAt (55, 33).getRed(), 0);
}

TEST (KitArtwork, LightsAreNoneBeforeAFrameIsBlendedOrOutOfRange)
{
    auto art = ArtworkTest::frames (2);
    Lights lit;
    lit.built = true;
    lit.beacons.push_back ({ 1.0f, 2.0f });
    art.lights = { lit, lit };
    KitArtwork artwork;
    artwork.adopt (art);

    EXPECT_TRUE (artwork.getLights (0).beacons.empty()) << "nothing blended yet";
    // Blending a frame is what makes the lights available. With two maps, index 2 is one past the
    // end and -1 one before the start; both give empty lights instead of reading outside the list.
    artwork.blendedFrame (0.0f);
    EXPECT_EQ (artwork.getLights (1).beacons.size(), 1u);
    EXPECT_TRUE (artwork.getLights (2).beacons.empty());
    EXPECT_TRUE (artwork.getLights (-1).beacons.empty());
}

TEST (Lights, LightColourFromTheBrightestLitWindows)
{
    EXPECT_EQ (Lights::lightColourOf ({}), juce::Colour (0xFFF4CE96));

    const juce::Colour dim (0xFF202020), mid (0xFF808080), bright (0xFFE0C080), brighter (0xFFFFE0A0);
    EXPECT_EQ (Lights::lightColourOf ({ dim, bright, mid }), bright) << "fewer than four: the brightest alone";

    // Of eight colours the two brightest count, E0C080 and FFE0A0, wherever they stand in the
    // list. Red is (224 + 255) / 2 = 239.5, and the tolerance of 1 accepts rounding either way.
    const auto mean = Lights::lightColourOf ({ dim, mid, brighter, dim, bright, mid, dim, dim });
    EXPECT_NEAR (mean.getRed(), (0xE0 + 0xFF) / 2, 1);
    EXPECT_NEAR (mean.getGreen(), (0xC0 + 0xE0) / 2, 1);
    EXPECT_NEAR (mean.getBlue(), (0x80 + 0xA0) / 2, 1);
}

TEST (Lights, MapGivesWindowOffsetsBeaconsAndColour)
{
    // The map is read by grey code: black marks nothing, 20 and 200 are windows and 254 is a
    // beacon. greyLevel takes a fraction, hence the division by 255.
    auto map = filled (40, 30, juce::Colours::black);
    auto frame = filled (40, 30, juce::Colour (0xFF406080));
    map.setPixelAt (5, 2, juce::Colour::greyLevel (200.0f / 255.0f)); // a dark window
    map.setPixelAt (7, 3, juce::Colour::greyLevel (20.0f / 255.0f));  // a lit one
    for (const auto& p : { juce::Point<int> (25, 13), juce::Point<int> (26, 14), juce::Point<int> (2, 25) })
        map.setPixelAt (p.x, p.y, juce::Colour::greyLevel (254.0f / 255.0f));

    // Offsets count bytes in a frame's pixel memory, and JUCE's RGB layout can differ by platform,
    // so the expected values are built from the strides.
    int lineStride = 0, pixelStride = 0;
    Lights::rgbGeometry (40, lineStride, pixelStride);
    const auto lights = Lights::build (map, frame, lineStride, pixelStride);
    EXPECT_TRUE (lights.built);
    ASSERT_EQ (lights.windowOffsets.size(), 2u);
    EXPECT_EQ (lights.windowOffsets[0], 2 * lineStride + 5 * pixelStride);
    EXPECT_EQ (lights.windowCodes[0], 200);
    EXPECT_EQ (lights.windowOffsets[1], 3 * lineStride + 7 * pixelStride);
    EXPECT_EQ (lights.windowCodes[1], 20);
    EXPECT_EQ (lights.colour, juce::Colour (0xFF406080)) << "the one lit window's frame colour";

    // Beacon pixels meet in 12-pixel cells, in cell order.
    ASSERT_EQ (lights.beacons.size(), 2u);
    // Pixels (25, 13) and (26, 14) both divide by 12 into cell column 2, row 1, and become one
    // beacon at their mean. (2, 25) is in column 0, row 2, and comes second, so cells are ordered
    // by row before column.
    EXPECT_EQ (lights.beacons[0], juce::Point<float> (25.5f, 13.5f));
    EXPECT_EQ (lights.beacons[1], juce::Point<float> (2.0f, 25.0f));

    // Only dark windows: the warm default colour.
    auto darkOnly = filled (40, 30, juce::Colours::black);
    darkOnly.setPixelAt (1, 1, juce::Colour::greyLevel (127.0f / 255.0f));
    EXPECT_EQ (Lights::build (darkOnly, frame, lineStride, pixelStride).colour, juce::Colour (0xFFF4CE96));

    // A map of another size gives empty lights.
    const auto other = Lights::build (filled (41, 30, juce::Colours::white), frame, lineStride, pixelStride);
    EXPECT_TRUE (other.built);
    EXPECT_TRUE (other.windowOffsets.empty());
}

//==============================================================================
// Decoding on the worker
namespace
{
    // File names are fixed, so repeated calls to files share the same paths on disk. To damage one
    // set, replace an entry in its Files value and leave the shared files alone.
    struct ArtFolder
    {
        KitTest::TempFolder temp;

        juce::File jpeg (const juce::String& name, int w, int h, juce::Colour c) const
        {
            const auto file = temp / name;
            EXPECT_TRUE (ArtworkTest::writeJpeg (filled (w, h, c), file));
            return file;
        }

        juce::File png (const juce::String& name, const juce::Image& image) const
        {
            const auto file = temp / name;
            EXPECT_TRUE (ArtworkTest::writePng (image, file));
            return file;
        }

        ArtSet::Files files (int frames, int frameWidth = 64, int frameHeight = 32) const
        {
            ArtSet::Files f;
            f.key = "kit/profile";
            for (int n = 0; n < ArtSet::levelCount; ++n)
                f.levels[(size_t) n] = jpeg ("level" + juce::String (n) + ".jpg", 64, 32, juce::Colours::orange);
            for (int i = 0; i < frames; ++i)
                f.frames.add (jpeg ("frame" + juce::String (i) + ".jpg", frameWidth, frameHeight, juce::Colours::teal));
            f.motion = "city";
            return f;
        }
    };

    ArtSet load (const ArtSet::Files& files)
    {
        return ArtSet::load (files, [] { return false; });
    }

    // A PNG that declares a huge size in its header and carries nothing else.
    juce::MemoryBlock pngHeaderOnly (juce::uint32 width, juce::uint32 height)
    {
        // PNG stores its numbers big-endian. The 13 is the length of the header data: two 4-byte
        // dimensions and the first five bytes of rest; the last four fill the place of the chunk's
        // checksum.
        juce::MemoryOutputStream out;
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        out.write (signature, sizeof (signature));
        out.writeIntBigEndian (13);
        out.write ("IHDR", 4);
        out.writeIntBigEndian ((int) width);
        out.writeIntBigEndian ((int) height);
        const juce::uint8 rest[] = { 8, 6, 0, 0, 0, 0, 0, 0, 0 };
        out.write (rest, sizeof (rest));
        return out.getMemoryBlock();
    }
}

TEST (ArtDecoding, FramesLightsAndTitleMustShareTheFirstFramesSize)
{
    const ArtFolder folder;

    auto good = folder.files (2);
    // It has the frames' size, so it is dropped only for having no visible pixel.
    good.title = folder.png ("title.png", filled (64, 32, juce::Colours::transparentBlack, juce::Image::ARGB));
    good.lights = { folder.png ("l0.png", filled (64, 32, juce::Colours::black)),
                    folder.png ("l1.png", filled (64, 32, juce::Colours::black)) };
    const auto loaded = load (good);
    EXPECT_FALSE (loaded.builtIn);
    EXPECT_EQ (loaded.frames.size(), 2u);
    EXPECT_EQ (loaded.lights.size(), 2u);
    EXPECT_EQ (loaded.motion, "city");
    EXPECT_FALSE (loaded.title.isValid()) << "a fully transparent title gives none";

    // Each mismatch leaves the profile with its cover alone.
    auto frameSize = good;
    frameSize.frames.add (folder.jpeg ("wide.jpg", 80, 32, juce::Colours::teal));
    // A third map keeps the counts equal, so the 80-pixel-wide frame is the only mismatch.
    frameSize.lights.add (folder.png ("l2.png", filled (64, 32, juce::Colours::black)));
    auto lightSize = good;
    lightSize.lights.set (1, folder.png ("bigmap.png", filled (128, 64, juce::Colours::black)));
    auto titleSize = good;
    titleSize.title = folder.png ("bigtitle.png", filled (100, 50, juce::Colours::white, juce::Image::ARGB));
    for (const auto* files : { &frameSize, &lightSize, &titleSize })
    {
        const auto set = load (*files);
        EXPECT_TRUE (set.frames.empty());
        EXPECT_TRUE (set.lights.empty());
        EXPECT_FALSE (set.title.isValid());
        EXPECT_TRUE (set.levels[0].isValid()) << "the cover still shows";
        EXPECT_EQ (set.notes.size(), 1);
    }

    // Light maps whose count differs from the frames are left out.
    auto fewer = good;
    fewer.lights.remove (1);
    // Unlike a wrong size, a wrong count costs only the lights: both frames stay.
    const auto unlit = load (fewer);
    EXPECT_EQ (unlit.frames.size(), 2u);
    EXPECT_TRUE (unlit.lights.empty());
}

TEST (ArtDecoding, DamagedMissingAndOversizedFilesDegrade)
{
    const ArtFolder folder;
    auto files = folder.files (2);

    // A level that declares 100000 x 100000 pixels, a truncated JPEG, a level
    // that is a folder and one that is missing.
    const auto huge = folder.temp / "huge.png";
    // That is ten thousand million pixels, about 40 GB at four bytes each, which a decoder that
    // allocated straight from the header would ask for.
    huge.replaceWithData (pngHeaderOnly (100000, 100000).getData(), pngHeaderOnly (100000, 100000).getSize());
    juce::MemoryBlock jpeg;
    files.levels[2].loadFileAsData (jpeg);
    const auto truncated = folder.temp / "truncated.jpg";
    truncated.replaceWithData (jpeg.getData(), jpeg.getSize() / 2);
    const auto directory = folder.temp / "level.jpg";
    directory.createDirectory();
    files.levels[1] = huge;
    files.levels[2] = truncated;
    files.levels[3] = directory;
    files.levels[4] = folder.temp / "missing.jpg";

    const auto set = load (files);
    EXPECT_TRUE (set.levels[0].isValid());
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE (set.levels[(size_t) n].isValid()) << n;
    EXPECT_TRUE (set.levels[5].isValid());
    EXPECT_EQ (set.frames.size(), 2u);

    EXPECT_FALSE (ArtDecoding::decodeFile (huge).isValid());
    const auto big = folder.jpeg ("big.jpg", ArtLimits::maxWidth + 1, 8, juce::Colours::red);
    EXPECT_FALSE (ArtDecoding::decodeFile (big).isValid()) << "wider than any art picture may be";

    // A frame that cannot be read: the profile shows its cover.
    auto brokenFrame = folder.files (3);
    brokenFrame.frames.set (1, truncated);
    const auto cover = load (brokenFrame);
    EXPECT_TRUE (cover.frames.empty());
    EXPECT_TRUE (cover.levels[0].isValid());

    // No cover of its own: the sunburst stands in.
    auto none = folder.files (0);
    // Levels 1 to 7 still exist, so level 0 alone decides whether the set has a cover.
    none.levels[0] = folder.temp / "nothing.jpg";
    EXPECT_TRUE (load (none).builtIn);
}

TEST (ArtDecoding, ALoadThatIsStoppedReturnsEarly)
{
    const ArtFolder folder;
    int polls = 0;
    // The callback answers no twice and yes from the third poll on. The checks bound how much may
    // be decoded and do not fix the picture at which the load stops.
    const auto set = ArtSet::load (folder.files (4), [&polls] { return ++polls > 2; });
    EXPECT_LE (set.frames.size(), 2u);
    EXPECT_FALSE (set.levels[7].isValid());
}

//==============================================================================
// Loading from an installed kit
namespace
{
    struct InstalledKit
    {
        InstalledKit()
        {
            library->setRoot (temp / "root");
        }

        // Installs a kit whose one profile has frames of the given colours.
        void install (const juce::String& version, juce::Colour frameColour)
        {
            auto kit = KitTest::Kit::make ("com.example.art", "ART", version, 1);
            juce::Array<juce::var> frames;
            for (int i = 0; i < 2; ++i)
            {
                const auto path = "art/frame" + juce::String (i) + ".jpg";
                kit.files[path] = KitTest::jpegBytes (64, 32, frameColour);
                frames.add (path);
            }
            // A juce::var object is shared by reference, so this property is in the kit when
            // writeFolder writes it. The old folder goes first so that no file of an earlier
            // version survives an update, and rescan comes once the files are in place.
            kit.profile (0).getDynamicObject()->setProperty ("art_frames", frames);
            (temp / "root").createDirectory();
            (temp / "root").getChildFile ("com.example.art").deleteRecursively();
            kit.writeFolder (temp / "root", "com.example.art");
            library->rescan();
        }

        juce::String profileId() const { return library->getKits().front().profiles.front().id; }

        // Members are destroyed in reverse order, so the library handle is released before the
        // folder it points into.
        KitTest::TempFolder temp;
        juce::SharedResourcePointer<KitLibrary> library;
    };
}

TEST (KitArtwork, LoadsOnTheWorkerAndSwapsInOnlyTheCurrentProfile)
{
    InstalledKit kit;
    kit.install ("1.0.0", juce::Colours::red);
    ASSERT_EQ (kit.library->getKits().size(), 1u);

    KitArtwork artwork;
    int changes = 0;
    artwork.onArtChanged = [&changes] { ++changes; };

    // reload returns true when the profile changes and only starts the decode; by the end of
    // waitUntilLoaded the pictures are in and onArtChanged has fired once in all.
    EXPECT_TRUE (artwork.reload (*kit.library, "com.example.art", kit.profileId()));
    EXPECT_FALSE (artwork.showsBuiltInArt());
    EXPECT_TRUE (artwork.isLoading());
    EXPECT_EQ (artwork.getFrameCount(), 0) << "nothing is decoded on the calling thread";

    ASSERT_TRUE (artwork.waitUntilLoaded (10000));
    EXPECT_EQ (artwork.getFrameCount(), 2);
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (artwork.getLevel (7).isValid()) << "the library wrote the blur levels";
    EXPECT_TRUE (ArtworkTest::near (artwork.blendedFrame (0.0f).getPixelAt (10, 10), juce::Colours::red, 12));

    // Changing profile drops the old pictures and the blended cache at once.
    ASSERT_EQ (artwork.getBlendedKey(), 0);
    EXPECT_TRUE (artwork.reload (*kit.library, "other.kit", "p"));
    EXPECT_EQ (artwork.getBlendedKey(), -1);
    EXPECT_FALSE (artwork.getLevel (0).isValid());

    // A profile without art shows the sunburst at once, and a decode of the
    // previous profile still running is never swapped in after it.
    EXPECT_TRUE (artwork.reload (*kit.library, "com.example.art", kit.profileId()));
    EXPECT_TRUE (artwork.reload (*kit.library, "builtin", "70s-soul"));
    EXPECT_TRUE (artwork.showsBuiltInArt());
    EXPECT_EQ (artwork.getFrameCount(), 0);
    // The result is ignored because nothing may be loading any more. The message loop then gives a
    // late swap from the abandoned decode 50 ms to arrive; it would show as two frames.
    artwork.waitUntilLoaded (10000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (artwork.showsBuiltInArt());
    EXPECT_EQ (artwork.getFrameCount(), 0);
}

TEST (KitArtwork, AnUpdatedKitShowsItsNewArt)
{
    InstalledKit kit;
    kit.install ("1.0.0", juce::Colours::red);
    KitArtwork artwork;
    artwork.reload (*kit.library, "com.example.art", kit.profileId());
    ASSERT_TRUE (artwork.waitUntilLoaded (10000));
    ASSERT_TRUE (ArtworkTest::near (artwork.blendedFrame (0.0f).getPixelAt (10, 10), juce::Colours::red, 12));

    // Same paths, new pictures: the library changed, so the art is read
    // again; the old pictures show until the new ones are decoded.
    kit.install ("1.1.0", juce::Colours::blue);
    // The kit and profile ids are unchanged, so invalidate is what tells reload to decode again.
    // reload still returns false, and the two frames counted below are the old red ones.
    artwork.invalidate();
    EXPECT_FALSE (artwork.reload (*kit.library, "com.example.art", kit.profileId())) << "the same profile";
    EXPECT_TRUE (artwork.isLoading());
    EXPECT_EQ (artwork.getFrameCount(), 2);
    ASSERT_TRUE (artwork.waitUntilLoaded (10000));
    // This position gives key 0 again, so red here would mean that the cached blend outlived the
    // swap.
    EXPECT_TRUE (ArtworkTest::near (artwork.blendedFrame (0.0f).getPixelAt (10, 10), juce::Colours::blue, 12));
}
