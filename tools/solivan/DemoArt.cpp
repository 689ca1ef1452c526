/*
 * Paints demo pictures from seeded random numbers and sine waves and writes them as image files.
 * For the city, one list of towers is built first, and each frame is then drawn from it twice with
 * the same position u: once as the visible picture and once as a map of light codes, so both place
 * the same windows on the same pixels. The title is a separate transparent layer. The writing
 * functions put one cover image straight into the folder and, for the city and the liquid,
 * numbered frames into a subfolder of the same name, stopping at the first file that fails.
 */
#include "DemoArt.h"

#include "Commands.h"
#include "engine/FileReplacement.h"
#include "kits/KitFiles.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    constexpr float w = (float) DemoArt::width;
    constexpr float h = (float) DemoArt::height;

    // The clamp keeps t between plain a at 0 and plain b at 1, so callers need not limit it
    // themselves.
    juce::Colour mix (juce::Colour a, juce::Colour b, float t)
    {
        return a.interpolatedWith (b, juce::jlimit (0.0f, 1.0f, t));
    }

    // When the resource or its typeface is missing, the default font takes over at the same height
    // and spacing, so the title is still drawn.
    juce::Font embeddedFont (const char* resource, float height, float kerning)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource, size);
        auto face = data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
        auto font = face != nullptr ? juce::Font (face) : juce::Font();
        return font.withHeight (height).withExtraKerningFactor (kerning);
    }

    //==============================================================================
    // The skyline: towers with a grid of windows each, some with a beacon.
    struct Window
    {
        juce::Rectangle<int> area;
        int base = 0;          // the light map's code is 1 + base when lit, 127 + base when dark
        // Compared with a threshold that rises with u, so a window once lit stays lit in later
        // frames.
        float litFrom = 0.0f;  // the frame position from which it is lit
        juce::Colour warmth;
    };

    struct Tower
    {
        juce::Rectangle<float> body;
        juce::Colour shade;
        std::vector<Window> windows;
        bool beacon = false;
    };

    // The fixed seed gives the same towers on each call. Every draw comes from one sequence, so
    // adding, dropping or reordering a nextFloat call changes everything after it.
    std::vector<Tower> skyline()
    {
        juce::Random random (1979);
        std::vector<Tower> towers;
        int windowNumber = 0;
        float x = -20.0f;
        while (x < w + 20.0f)
        {
            Tower tower;
            const auto tw = 56.0f + random.nextFloat() * 90.0f;
            const auto tall = random.nextFloat();
            // Squaring favours low towers: heights run from 150 to 480, and a draw of 0.5 gives
            // only 232.5.
            const auto th = 150.0f + tall * tall * 330.0f;
            // The body reaches 70 pixels below its visible height, down to the bottom of the
            // frame, where the street strip is painted over it.
            tower.body = { x, h - 70.0f - th, tw, th + 70.0f };
            tower.shade = juce::Colour::fromHSV (0.64f + random.nextFloat() * 0.05f, 0.45f, 0.07f + random.nextFloat() * 0.05f, 1.0f);
            tower.beacon = th > 330.0f;

            // Windows repeat every 12 pixels across and 17 down. A tower 100 wide gets 7 columns,
            // which take 84 pixels; the other 16 are split evenly between the sides.
            const auto cols = (int) ((tw - 12.0f) / 12.0f);
            const auto rows = (int) ((th - 24.0f) / 17.0f);
            const auto left = tower.body.getX() + (tw - (float) cols * 12.0f) * 0.5f + 2.0f;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                {
                    // Skipped before the window number advances, so gaps use up no code.
                    if (random.nextFloat() < 0.12f)
                        continue; // a gap in the facade
                    Window win;
                    // Rounded to whole pixels so that the light map gets hard edges: a blended
                    // edge pixel would hold a different code.
                    win.area = juce::Rectangle<float> (left + (float) c * 12.0f, tower.body.getY() + 14.0f + (float) r * 17.0f,
                                                       7.0f, 10.0f).toNearestInt();
                    win.litFrom = random.nextFloat();
                    // Bases run from 0 to 125, so lit codes are 1 to 126 and dark ones 127 to 252.
                    // The 127th window starts again at 0 and shares its code with the first.
                    win.base = windowNumber % 126;
                    win.warmth = juce::Colour::fromHSV (0.1f + random.nextFloat() * 0.05f, 0.35f + random.nextFloat() * 0.4f,
                                                        0.85f + random.nextFloat() * 0.15f, 1.0f);
                    tower.windows.push_back (win);
                    ++windowNumber;
                }
            towers.push_back (std::move (tower));
            // The next tower starts at least 2 pixels further on, so towers never overlap and no
            // window is hidden by a neighbour.
            x += tw + 2.0f + random.nextFloat() * 18.0f;
        }
        return towers;
    }

    juce::Image cityFrame (const std::vector<Tower>& towers, float u)
    {
        juce::Image image (juce::Image::RGB, DemoArt::width, DemoArt::height, true);
        juce::Graphics g (image);

        // Sky from dusk to night
        const auto top = mix (juce::Colour (0xFF3A2260), juce::Colour (0xFF050817), u);
        const auto horizon = mix (juce::Colour (0xFFF08A4B), juce::Colour (0xFF23305E), u);
        juce::ColourGradient sky (top, 0.0f, 0.0f, horizon, 0.0f, h - 90.0f, false);
        sky.addColour (0.6, mix (juce::Colour (0xFFB5507A), juce::Colour (0xFF111A3C), u));
        g.setGradientFill (sky);
        g.fillAll();

        // Stars come out
        juce::Random stars (3);
        // Each star takes four draws whatever u is, which keeps it in the same place from frame to
        // frame.
        for (int i = 0; i < 260; ++i)
        {
            const auto sx = stars.nextFloat() * w, sy = stars.nextFloat() * (h * 0.55f);
            const auto size = 0.8f + stars.nextFloat() * 1.6f;
            // The last draw delays the star by up to 0.6 of the sequence. At u = 0 all are
            // invisible; at u = 1 the opacity lies between 0.48 and 0.8.
            g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, (u - stars.nextFloat() * 0.6f) * 1.5f) * 0.8f));
            g.fillEllipse (sx, sy, size, size);
        }

        // The moon rises
        const auto moonY = 250.0f - 150.0f * u;
        const auto halo = juce::Colour (0xFFFFF1D6);
        // A radial gradient whose radius of 90 matches the ellipse below, so the halo has faded to
        // nothing at its edge.
        g.setGradientFill (juce::ColourGradient (halo.withAlpha (0.3f + 0.15f * u), 930.0f, moonY, halo.withAlpha (0.0f),
                                                 930.0f + 90.0f, moonY, true));
        g.fillEllipse (930.0f - 90.0f, moonY - 90.0f, 180.0f, 180.0f);
        g.setColour (mix (juce::Colour (0xFFFFD9A8), juce::Colour (0xFFF4F0E4), u));
        g.fillEllipse (930.0f - 34.0f, moonY - 34.0f, 68.0f, 68.0f);

        // Far skyline in the haze
        juce::Random far (11);
        g.setColour (mix (juce::Colour (0xFF6B3B6E), juce::Colour (0xFF161F40), u));
        for (float x = 0.0f; x < w; x += 30.0f + far.nextFloat() * 40.0f)
        {
            const auto fh = 60.0f + far.nextFloat() * 140.0f;
            // The base lands at h - 70, exactly where the street strip begins.
            g.fillRect (x, h - 80.0f - fh, 26.0f + far.nextFloat() * 30.0f, fh + 10.0f);
        }

        // Towers and their windows
        for (const auto& tower : towers)
        {
            g.setColour (tower.shade);
            g.fillRect (tower.body);
            g.setColour (tower.shade.brighter (0.6f).withAlpha (0.5f));
            g.fillRect (tower.body.withWidth (2.0f));
            if (tower.beacon)
            {
                g.setColour (tower.shade);
                g.fillRect (tower.body.getCentreX() - 1.5f, tower.body.getY() - 34.0f, 3.0f, 34.0f);
                // The lamp is painted dull red in every frame; the light map marks its place with
                // a code of its own.
                g.setColour (juce::Colour (0xFF5A1010));
                g.fillEllipse (tower.body.getCentreX() - 3.0f, tower.body.getY() - 38.0f, 6.0f, 6.0f);
            }
            for (const auto& win : tower.windows)
            {
                // The threshold goes from 0.15 at u = 0 to 0.7875 at u = 1, so about a fifth of
                // the windows stay dark throughout. cityLights repeats this test, and the two must
                // change together.
                const auto lit = win.litFrom < 0.15f + 0.85f * u * 0.75f;
                g.setColour (lit ? win.warmth : juce::Colour (0xFF161C30));
                g.fillRect (win.area);
            }
        }

        // The street glows below
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0A0D18), 0.0f, h - 70.0f,
                                                 mix (juce::Colour (0xFF6A3A2A), juce::Colour (0xFF3A2A40), u), 0.0f, h, false));
        g.fillRect (0.0f, h - 70.0f, w, 70.0f);
        return image;
    }

    // Codes in all three channels, so the map survives any RGB file format's
    // reader that keeps the green channel.
    juce::Image cityLights (const std::vector<Tower>& towers, float u)
    {
        // Cleared to black, so code 0 means neither window nor beacon.
        juce::Image map (juce::Image::RGB, DemoArt::width, DemoArt::height, true);
        juce::Graphics g (map);
        const auto code = [] (int c) { return juce::Colour ((juce::uint8) c, (juce::uint8) c, (juce::uint8) c); };
        for (const auto& tower : towers)
        {
            for (const auto& win : tower.windows)
            {
                const auto lit = win.litFrom < 0.15f + 0.85f * u * 0.75f;
                // A window lit in this frame carries a lit code, else a dark one.
                g.setColour (code (lit ? 1 + win.base : 127 + win.base));
                g.fillRect (win.area);
            }
            if (tower.beacon)
            {
                // 254 lies above the highest window code, 252, so a beacon cannot be mistaken for
                // a window.
                g.setColour (code (254));
                g.fillRect (juce::Rectangle<float> (tower.body.getCentreX() - 2.0f, tower.body.getY() - 37.0f, 4.0f, 4.0f).toNearestInt());
            }
        }
        return map;
    }

    juce::Image cityTitle()
    {
        // Cleared to transparent, so that only the lettering and its glow cover what lies beneath.
        juce::Image canvas (juce::Image::ARGB, DemoArt::width, DemoArt::height, true);
        juce::Graphics g (canvas);
        const auto font = embeddedFont ("ShrikhandRegular_ttf", 118.0f, 0.02f);
        const juce::Rectangle<float> area (0.0f, 70.0f, w, 150.0f);
        g.setFont (font);
        // The glow is 24 faint copies, shifted 9 down to 1.5 pixels in four directions. They add
        // up where they overlap, so it is strongest close to the letters, which are drawn last on
        // top.
        for (int i = 6; i >= 1; --i)
        {
            g.setColour (juce::Colour (0xFFFF3D8B).withAlpha (0.07f));
            for (const auto& d : { juce::Point<float> ((float) i * 1.5f, 0.0f), juce::Point<float> (-(float) i * 1.5f, 0.0f),
                                   juce::Point<float> (0.0f, (float) i * 1.5f), juce::Point<float> (0.0f, -(float) i * 1.5f) })
                g.drawText ("Night City", area.translated (d.x, d.y), juce::Justification::centred, false);
        }
        g.setColour (juce::Colour (0xFFFFE3F0));
        g.drawText ("Night City", area, juce::Justification::centred, false);
        g.setFont (embeddedFont ("MontserratAlternatesBold_ttf", 20.0f, 0.5f));
        g.setColour (juce::Colour (0xFFFFB3D1).withAlpha (0.9f));
        g.drawText ("AFTER HOURS", area.translated (0.0f, 124.0f).withHeight (30.0f), juce::Justification::centred, false);
        return canvas;
    }

    //==============================================================================
    // A flowing gold and teal liquid: a sine field warped by itself.
    juce::Image liquidFrame (float phase)
    {
        // Left uncleared because the loops below set every pixel.
        juce::Image image (juce::Image::RGB, DemoArt::width, DemoArt::height, false);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        const juce::Colour deep (0xFF06302F), teal (0xFF138A83), gold (0xFFE9B949), cream (0xFFFFF2C8);
        for (int y = 0; y < DemoArt::height; ++y)
            for (int x = 0; x < DemoArt::width; ++x)
            {
                const auto fx = (float) x / w * 6.0f, fy = (float) y / h * 3.2f;
                // The sample point is shifted by sines of its own coordinates before the colour is
                // looked up, which bends straight stripes into swirls.
                const auto qx = fx + 0.9f * std::sin (fy * 1.7f + phase) + 0.4f * std::sin (fx * 0.8f - phase * 0.6f);
                const auto qy = fy + 0.8f * std::cos (fx * 1.3f - phase * 0.8f);
                auto v = 0.5f + 0.5f * std::sin (qx * 1.6f + 1.3f * std::sin (qy * 2.1f + phase * 0.5f));
                // Smoothstep: pushes values towards 0 and 1 and keeps 0.5 in place, so 0.25
                // becomes about 0.16 and the colours separate more clearly.
                v = v * v * (3.0f - 2.0f * v);
                const auto band = 0.5f + 0.5f * std::sin (qy * 5.0f + qx * 0.7f + phase);
                auto c = v < 0.5f ? mix (deep, teal, v * 2.0f) : mix (teal, gold, (v - 0.5f) * 2.0f);
                // Only the crests of the second wave get a cream streak, blended from 0 at 0.93 up
                // to 0.7 at the peak.
                if (band > 0.93f)
                    c = mix (c, cream, (band - 0.93f) * 10.0f);
                data.setPixelColour (x, y, c);
            }
        return image;
    }

    bool writeJpeg (const juce::Image& image, const juce::File& file)
    {
        juce::String reason;
        // The encoder's result is returned from the lambda, so a failed encode reaches
        // FileReplacement::write as a failure.
        return FileReplacement::write (file, [&image] (juce::OutputStream& out) {
            juce::JPEGImageFormat jpeg;
            jpeg.setQuality (0.9f);
            return jpeg.writeImageToStream (image, out);
        }, reason);
    }


}

juce::Image DemoArt::cover (int seed)
{
    juce::Random random (seed);
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);

    const auto hue = random.nextFloat();
    // The hue may pass 1 here; fromHSV uses only its fractional part, so 1.05 gives the same
    // colour as 0.05.
    g.setGradientFill (juce::ColourGradient (juce::Colour::fromHSV (hue, 0.7f, 0.35f, 1.0f), 0.0f, 0.0f,
                                             juce::Colour::fromHSV (hue + 0.15f, 0.8f, 0.9f, 1.0f), w, h, false));
    g.fillAll();

    for (int i = 0; i < 24; ++i)
    {
        const auto radius = 40.0f + random.nextFloat() * 220.0f;
        const auto x = random.nextFloat() * w;
        const auto y = random.nextFloat() * h;
        g.setColour (juce::Colour::fromHSV (hue + random.nextFloat() * 0.3f, 0.6f, 1.0f, 0.25f));
        g.fillEllipse (x - radius, y - radius, radius * 2.0f, radius * 2.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // The lines start 44 pixels apart on the left and end 50 apart on the right, so they fan out:
    // the first climbs 50 pixels, the last drops 16.
    for (int i = 0; i < 12; ++i)
        g.drawLine (0.0f, 80.0f + 44.0f * (float) i, w, 30.0f + 50.0f * (float) i, 3.0f);
    return image;
}

DemoArt::City DemoArt::city (int frameCount)
{
    const auto towers = skyline();
    City city;
    for (int i = 0; i < frameCount; ++i)
    {
        // Runs from 0 for the first frame to exactly 1 for the last. A single frame has no range
        // to divide by and shows full night.
        const auto u = frameCount > 1 ? (float) i / (float) (frameCount - 1) : 1.0f;
        city.frames.push_back (cityFrame (towers, u));
        city.lights.push_back (cityLights (towers, u));
    }
    city.title = cityTitle();
    return city;
}

// The phase covers half a turn without reaching its end: six frames are 30 degrees apart and the
// last stands at 150.
std::vector<juce::Image> DemoArt::liquid (int frameCount)
{
    std::vector<juce::Image> frames;
    for (int i = 0; i < frameCount; ++i)
        frames.push_back (liquidFrame (juce::MathConstants<float>::twoPi * (float) i / (float) frameCount * 0.5f));
    return frames;
}

bool DemoArt::writeCover (const juce::File& folder, const juce::String& name, int seed)
{
    return writeJpeg (cover (seed), folder.getChildFile (name + ".jpg"));
}

bool DemoArt::writeCity (const juce::File& folder, const juce::String& name)
{
    const auto art = city (8);
    const auto dir = folder.getChildFile (name);
    if (! dir.createDirectory())
        return false;
    // With 8 frames the cover is the fifth, at u = 4/7, when dusk is a little over half gone.
    bool ok = writeJpeg (art.frames[art.frames.size() / 2], folder.getChildFile (name + ".jpg"))
              && writePng (art.title, dir.getChildFile ("title.png"));
    // A frame and its map share a number, counted from 1. The maps are PNG because JPEG's lossy
    // coding would alter the codes.
    for (size_t i = 0; i < art.frames.size() && ok; ++i)
        ok = writeJpeg (art.frames[i], dir.getChildFile ("frame-" + juce::String ((int) i + 1) + ".jpg"))
             && writePng (art.lights[i], dir.getChildFile ("lights-" + juce::String ((int) i + 1) + ".png"));
    return ok;
}

bool DemoArt::writeLiquid (const juce::File& folder, const juce::String& name)
{
    const auto frames = liquid (6);
    const auto dir = folder.getChildFile (name);
    if (! dir.createDirectory())
        return false;
    // front() relies on the fixed count of 6 above; with no frames there would be no first one to
    // use as the cover.
    bool ok = writeJpeg (frames.front(), folder.getChildFile (name + ".jpg"));
    for (size_t i = 0; i < frames.size() && ok; ++i)
        ok = writeJpeg (frames[i], dir.getChildFile ("frame-" + juce::String ((int) i + 1) + ".jpg"));
    return ok;
}
