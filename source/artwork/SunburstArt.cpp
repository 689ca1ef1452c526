/*
 * Paints a striped sun that rises over waves as amount goes from 0 to 1, in canvas units scaled to
 * the target rectangle. advance() moves three clocks: drift shifts the waves, rotation turns the
 * rays and flow sways the clouds. paint() first calls ensureStatics() for the grain and dot masks,
 * then refreshLayers(), which takes its pixel size from the grain, so that order matters. It then
 * stacks the cached sky, sun and front images with the moving parts painted between them. The
 * painters take their colours through a Tint derived from amount.
 */
#include "artwork/SunburstArt.h"

#include "artwork/ArtCurves.h"
#include "kits/MyProfiles.h"

#include <BinaryData.h>

#include <array>
#include <cmath>

namespace
{
    constexpr float centreX = 314.0f;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    using ArtCurves::smoothstep;

    float clamp01 (float x)
    {
        return juce::jlimit (0.0f, 1.0f, x);
    }

    // Gives a null pointer when the resource is not found; fontOf() then falls back to JUCE's
    // default font, so a title is still laid out.
    juce::Typeface::Ptr loadFace (const char* resourceName)
    {
        int size = 0;
        if (auto* data = BinaryData::getNamedResource (resourceName, size))
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return {};
    }

    juce::Font fontOf (const juce::Typeface::Ptr& face, float height, float kerning = 0.0f)
    {
        auto font = face != nullptr ? juce::Font (face) : juce::Font();
        return font.withHeight (height).withExtraKerningFactor (kerning);
    }


    // A sine plus a weaker one at 2.3 times the frequency, so the crest does not look regular. The
    // result stays within 1.35 amplitudes of baseY: 4 units of amplitude give at most 5.4 either
    // way. The foam test relies on this being the same function that shapes the wave.
    float waveY (float x, float baseY, float amplitude, float frequency, float phase)
    {
        return baseY + amplitude * std::sin (frequency * x + phase)
               + 0.35f * amplitude * std::sin (2.3f * frequency * x + 0.7f * phase);
    }

    void strokeWave (juce::Graphics& g, const SunburstArt& art, const SunburstArt::Tint& tint, juce::uint32 colour,
                     const juce::PathStrokeType& stroke, float baseY, float amplitude, float frequency,
                     float phase, float alpha)
    {
        g.setColour (tint (colour, alpha));
        g.strokePath (art.wave (false, baseY, amplitude, frequency, phase), stroke);
    }

    // The outline of text in one line, centred on the canvas' vertical
    // midline with its baseline at y.
    juce::Path textPath (const juce::Font& font, const juce::String& text, float y)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        // A count of -1 takes in the whole line, and true counts its whitespace too. A box running
        // from 0 to 200 is moved by 314 - 100 = 214, and y moves the baseline from 0.
        const auto box = glyphs.getBoundingBox (0, -1, true);
        path.applyTransform (juce::AffineTransform::translation (centreX - (box.getX() + box.getWidth() * 0.5f), y));
        return path;
    }

    // Dots whose alphas vary are gathered into paths by alpha, in steps finer
    // than an 8-bit channel can show, so a few hundred dots cost a few fills.
    class DotBatch
    {
    public:
        // maxAlpha must be above zero, because add() divides by it, and should be the highest
        // alpha that will be added: larger ones are clamped to the top bucket.
        explicit DotBatch (float maxAlpha) : top (maxAlpha) {}

        void add (float x, float y, float diameter, float alpha)
        {
            // Rounds to the nearest of 128 steps. A quarter of top gives 31.75 and goes to bucket
            // 32, which fill() paints at 32 / 127 of top.
            const auto bucket = juce::jlimit (0, steps - 1, (int) std::lround (alpha / top * (float) (steps - 1)));
            paths[(size_t) bucket].addEllipse (x - diameter * 0.5f, y - diameter * 0.5f, diameter, diameter);
        }

        void fill (juce::Graphics& g, const SunburstArt::Tint& tint, juce::uint32 colour) const
        {
            // Bucket 0 stands for alpha 0, so its dots are skipped. Dots in one bucket share a
            // path, so where they overlapped they would not darken each other.
            for (int i = 1; i < steps; ++i)
                if (! paths[(size_t) i].isEmpty())
                {
                    g.setColour (tint (colour, top * (float) i / (float) (steps - 1)));
                    g.fillPath (paths[(size_t) i]);
                }
        }

    private:
        static constexpr int steps = 128;
        float top;
        std::array<juce::Path, steps> paths;
    };

    // Small rounded clouds that drift in over the horizon, three to a side.
    void drawHorizonDetails (juce::Graphics& g, const SunburstArt::Tint& tint, float f, float e, double flow)
    {
        static constexpr float bodyWidths[] = { 70.0f, 96.0f, 58.0f };
        static constexpr float lineWidths[] = { 64.0f, 84.0f, 50.0f };
        static constexpr float anchors[] = { 168.0f, 232.0f, 282.0f };
        static constexpr float drops[] = { 14.0f, 0.0f, 24.0f };

        const auto alpha = 0.6f * f;
        const auto body = tint (0xFDF0D2, alpha), edge = tint (0xC8521A, alpha), detail = tint (0xE8742A, alpha);

        for (const auto direction : { 1.0f, -1.0f })
        {
            const auto base = (direction > 0.0f ? 60.0f : 68.0f) + 30.0f * (1.0f - e);
            for (int k = 0; k < 3; ++k)
            {
                // At most 5 units either way. The offsets of 1.7 per cloud and 2.0 for the left
                // side keep the clouds from swaying in step.
                const auto sway = 5.0f * (float) std::sin (0.05 * flow + 1.7 * k + (direction > 0.0f ? 0.0 : 2.0));
                const auto cx = centreX + direction * (anchors[k] + sway);
                const auto cy = base + drops[k];
                const auto w = bodyWidths[k], h = 0.24f * w;

                juce::Path shape;
                shape.addRoundedRectangle (cx - w * 0.5f, cy - h * 0.5f, w, h, h * 0.5f);
                // A round bump on the top of the cloud, moved by 0.14 of the width towards the
                // canvas midline on both sides.
                shape.addEllipse (cx - direction * w * 0.14f - h * 0.62f, cy - h * 1.02f, h * 1.24f, h * 1.24f);
                // Outlined first and filled over, so only the outer edge of
                // the overlapping parts shows.
                g.setColour (edge);
                g.strokePath (shape, juce::PathStrokeType (2.2f));
                g.setColour (body);
                g.fillPath (shape);

                g.setColour (detail);
                g.fillRoundedRectangle (cx - w * 0.3f, cy + h * 0.08f, w * 0.6f, h * 0.2f, h * 0.1f);

                g.setColour (edge);
                const auto lw = lineWidths[k];
                g.drawLine (cx - lw * 0.5f + direction * 10.0f, cy + h * 0.5f + 4.0f,
                            cx + lw * 0.5f + direction * 10.0f, cy + h * 0.5f + 4.0f, 1.0f);
            }
        }
    }
}

// Takes a colour without alpha bits. s pulls each channel towards the luma grey and b then scales
// it: a channel of 1.0 with grey 0.4, s = 0.5 and b = 0.9 becomes (0.4 + 0.3) * 0.9 = 0.63. The
// clamps keep the channels and alpha within 0 to 1.
juce::Colour SunburstArt::Tint::operator() (juce::uint32 rgb, float alpha) const
{
    const auto c = juce::Colour (0xFF000000u | rgb);
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), bl = c.getFloatBlue();
    const auto grey = 0.299f * r + 0.587f * g + 0.114f * bl;
    const auto f = [this, grey] (float v) { return clamp01 ((grey + (v - grey) * s) * b); };
    return juce::Colour::fromFloatRGBA (f (r), f (g), f (bl), clamp01 (alpha));
}

// The clamps stop the two curves at amounts of about 0.74 and 0.67, so above 0.74 the tint no
// longer changes.
SunburstArt::Tint SunburstArt::tintFor (float amount)
{
    return { 0.18f + 0.82f * smoothstep (clamp01 (1.35f * amount)), 0.86f + 0.14f * smoothstep (clamp01 (1.5f * amount)) };
}

SunburstArt::SunburstArt() = default;

// The typefaces are made when a title is first laid out: a picture without
// texts touches no font, so covers can be painted on any thread.
void SunburstArt::ensureFaces()
{
    // A face that failed to load stays null and is tried again at the next title layout.
    if (displayFace == nullptr)
        displayFace = loadFace ("ShrikhandRegular_ttf");
    if (labelFace == nullptr)
        labelFace = loadFace ("MontserratAlternatesBold_ttf");
}

void SunburstArt::advance (double dt, float amount)
{
    dt = juce::jmin (dt, 0.1);
    // drift and flow are left to grow. They reach the sines multiplied by factors such as 0.8,
    // 1.25 and 0.05, so wrapping them at a full turn would make the waves and clouds jump.
    drift += (0.9 * amount + 0.25) * dt;
    rotation = std::fmod (rotation + 4.0 * amount * dt, 360.0);
    // fmod keeps the sign of its argument, so a negative angle is brought back into 0 to 360 here.
    if (rotation < 0.0)
        rotation += 360.0;
    flow += (10.0 * amount + 4.0) * dt;
}

// scale is physical pixels per canvas unit. Differences under 0.01 are ignored to avoid rebuilding
// for rounding noise; since staticsScale is then left alone, small changes are still measured
// against the scale last rendered.
void SunburstArt::ensureStatics (float scale)
{
    if (std::abs (scale - staticsScale) < 0.01f && grain.isValid())
        return;

    staticsScale = scale;
    // At least one pixel each way, so an empty target still yields valid images for
    // refreshLayers() to copy its size from.
    const auto w = juce::jmax (1, juce::roundToInt (canvasWidth * scale));
    const auto h = juce::jmax (1, juce::roundToInt (canvasHeight * scale));

    grain = juce::Image (juce::Image::SingleChannel, w, h, true);
    {
        // The fixed seed makes the grain the same each time it is rebuilt at a given size, so it
        // does not flicker between pictures.
        juce::Random random (7);
        const juce::Image::BitmapData data (grain, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Maps 0..1 to -0.18..0.37 of full coverage and cuts negatives to zero, so about a
                // third of the pixels stay empty. A random value of 0.5 gives 0.095 * 255, rounded
                // to 24; the highest result is 94.
                const auto v = juce::roundToInt ((random.nextFloat() * 0.55f - 0.18f) * 255.0f);
                *data.getPixelPointer (x, y) = (juce::uint8) (v < 1 ? 0 : juce::jmin (v, 255));
            }
    }

    dots = juce::Image (juce::Image::SingleChannel, w, h, true);
    juce::Graphics g (dots);
    g.addTransform (juce::AffineTransform::scale (scale));
    for (float y = 4.5f; y < 160.0f; y += 9.0f)
        for (float x = 4.5f; x < 230.0f; x += 9.0f)
        {
            // Fades along the diagonal and reaches zero where x / 230 + y / 160 = 1, which leaves
            // a triangle in the corner. The first dot at (4.5, 4.5) gets m of about 0.76. The
            // second ellipse below mirrors it into the right-hand corner.
            const auto m = juce::jmax (0.0f, 0.8f * (1.0f - (x / 230.0f + y / 160.0f)));
            if (m <= 0.01f)
                continue;
            g.setColour (juce::Colours::white.withAlpha (0.5f * m));
            g.fillEllipse (x - 1.6f, y - 1.6f, 3.2f, 3.2f);
            g.fillEllipse (canvasWidth - x - 1.6f, y - 1.6f, 3.2f, 3.2f);
        }
}

// Samples waveY() every 8 units from x = -10 to 638, starting outside the left edge so that the
// line's end stays out of sight. Closed, the path drops to y = 346 and returns, giving a body of
// water to fill; open, it is just the crest line for a stroke.
juce::Path SunburstArt::wave (bool closed, float baseY, float amplitude, float frequency, float phase) const
{
    juce::Path path;
    path.preallocateSpace (3 * 84 + 8);
    path.startNewSubPath (-10.0f, waveY (-10.0f, baseY, amplitude, frequency, phase));
    for (int x = -2; x <= 638; x += 8)
        path.lineTo ((float) x, waveY ((float) x, baseY, amplitude, frequency, phase));
    if (closed)
    {
        path.lineTo (638.0f, 346.0f);
        path.lineTo (-10.0f, 346.0f);
        path.closeSubPath();
    }
    return path;
}

// y grows downwards, so subtracting raises the sun, from 292 by up to 112 units. paintBack(),
// paintRays() and paintSun() work out the same height from e with the same two numbers; change
// them together, or the glow, rays and disc drift apart.
float SunburstArt::sunCentreY (float amount)
{
    return 292.0f - 112.0f * smoothstep (clamp01 (amount));
}

// The clamp is reached at amount 0.625, so the darkening is gone from there on.
float SunburstArt::duskAlpha (float amount)
{
    return 0.45f * (1.0f - smoothstep (clamp01 (1.6f * amount)));
}

// The layers that do not move with the clocks (sky, sun, and the title with
// the shades over everything) are rendered once per amount, text and pixel
// scale into images; each paint composes them with the moving layers.
void SunburstArt::paint (juce::Graphics& g, juce::Rectangle<float> rect, float amount, const juce::String& title,
                         const juce::String& subtitle)
{
    // 1. Canvas units
    const auto scale = rect.getWidth() / canvasWidth;
    // Includes the display's own factor, so the cached images match physical pixels: a scale of
    // 1.5 on a 2x display renders them at 3 pixels per canvas unit.
    ensureStatics (scale * g.getInternalContext().getPhysicalPixelScaleFactor());
    refreshLayers (amount, title, subtitle);

    g.saveState();
    g.addTransform (juce::AffineTransform::scale (scale).translated (rect.getX(), rect.getY()));
    const juce::Rectangle<float> canvas (0.0f, 0.0f, canvasWidth, canvasHeight);
    const auto tint = tintFor (amount);
    const auto e = smoothstep (clamp01 (amount));

    // 3-6. Sky, grain, glow
    g.setOpacity (1.0f); // images take the opacity of the current colour
    g.drawImage (backLayer, canvas, juce::RectanglePlacement::stretchToFit);
    // 7.
    paintRays (g, tint, e);
    // 8-9. Sun
    g.setOpacity (1.0f);
    // Drawn after the rays and before the waves, so the rays come out from behind the disc and the
    // water covers its lower part.
    g.drawImage (sunLayer, canvas, juce::RectanglePlacement::stretchToFit);
    // 10-12.
    paintHorizonAndWaves (g, tint, amount);
    // 13-16. Title, vignette, corner dots, dusk
    g.setOpacity (1.0f);
    g.drawImage (frontLayer, canvas, juce::RectanglePlacement::stretchToFit);
    // 17.
    g.restoreState();
}

void SunburstArt::refreshLayers (float amount, const juce::String& title, const juce::String& subtitle)
{
    // amount is compared exactly, so even a tiny change renders the three layers again, while a
    // step of the clocks alone does not. The scale compared is the one ensureStatics() settled on,
    // so changes within its tolerance do not count either.
    if (amount == layersAmount && staticsScale == layersScale && title == titleText && subtitle == subtitleText
        && backLayer.isValid())
        return;

    layersAmount = amount;
    layersScale = staticsScale;
    // titleLaidOut makes the first call go through the layout even when the texts equal the stored
    // ones. Later changes of amount or scale reuse the outlines, which are held in canvas units.
    if (title != titleText || subtitle != subtitleText || ! titleLaidOut)
    {
        titleText = title;
        subtitleText = subtitle;
        titleOutline.clear();
        subtitleOutline.clear();
        // An empty title drops the subtitle as well and leaves the typefaces unloaded.
        if (title.isNotEmpty())
        {
            ensureFaces();
            titleOutline = textPath (fontOf (displayFace, 66.0f), title, 86.0f);
            subtitleOutline = textPath (fontOf (labelFace, 11.0f, 0.45f), subtitle.toUpperCase(), 119.0f);
        }
        titleLaidOut = true;
    }

    const auto tint = tintFor (amount);
    const auto e = smoothstep (clamp01 (amount));
    // The sky is opaque, so its layer needs no alpha and blits as a copy.
    const auto render = [this] (juce::Image& layer, juce::Image::PixelFormat format, auto&& paintLayer) {
        // An image of the right size and format is reused, but must be cleared: the sun and front
        // painters leave pixels untouched or blend over them, so the previous picture would show
        // through.
        if (layer.getBounds() != grain.getBounds() || layer.getFormat() != format)
            layer = juce::Image (format, grain.getWidth(), grain.getHeight(), true);
        else
            layer.clear (layer.getBounds());
        juce::Graphics lg (layer);
        // x and y get their own factor because the pixel sizes were rounded separately; this fits
        // the canvas to the image edges exactly.
        lg.addTransform (juce::AffineTransform::scale ((float) layer.getWidth() / canvasWidth,
                                                       (float) layer.getHeight() / canvasHeight));
        paintLayer (lg);
    };
    render (backLayer, juce::Image::RGB, [&] (juce::Graphics& g) { paintBack (g, tint, e); });
    render (sunLayer, juce::Image::ARGB, [&] (juce::Graphics& g) { paintSun (g, tint, e); });
    render (frontLayer, juce::Image::ARGB, [&] (juce::Graphics& g) { paintFront (g, tint, amount); });
}

void SunburstArt::paintBack (juce::Graphics& g, const Tint& tint, float e) const
{
    const juce::Rectangle<float> canvas (0.0f, 0.0f, canvasWidth, canvasHeight);
    const auto sunY = 292.0f - 112.0f * e;

    // 3. Sky
    {
        juce::ColourGradient sky (tint (0xFDF0D2), centreX, 319.2f, tint (0xE7BF83), centreX + 470.0f, 319.2f, true);
        sky.addColour (0.55, tint (0xF4DCAE));
        g.setGradientFill (sky);
        g.fillRect (canvas);
    }

    // 4. Grain
    g.setColour (tint (0xB5501C));
    // The final true uses the grain as a mask through which the current colour is painted, so the
    // image needs no colour of its own.
    g.drawImage (grain, canvas, juce::RectanglePlacement::stretchToFit, true);

    // 6. Glow
    {
        g.saveState();
        // Squashes the circle of radius 250 vertically about its own centre, 20 units below the
        // sun's, into an ellipse 120 units high either way.
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.48f, centreX, sunY + 20.0f));
        juce::ColourGradient glow (tint (0xFFD27A, 0.75f), centreX, sunY + 20.0f, tint (0xFFD27A, 0.0f),
                                   centreX + 250.0f, sunY + 20.0f, true);
        g.setGradientFill (glow);
        // Has to follow setGradientFill(), which replaces the whole fill. It multiplies the
        // gradient's alpha: the centre goes from 0.75 * 0.3 = 0.225 at e = 0 to 0.75 at e = 1.
        g.setOpacity (0.3f + 0.7f * e);
        g.fillEllipse (centreX - 250.0f, sunY + 20.0f - 250.0f, 500.0f, 500.0f);
        g.restoreState();
    }

}

void SunburstArt::paintRays (juce::Graphics& g, const Tint& tint, float e) const
{
    const auto sunY = 292.0f - 112.0f * e;
    // 7. Rays
    if (e > 0.001f)
    {
        juce::Path rays;
        for (int k = 0; k < 36; ++k)
        {
            // 36 wedges, one every 10 degrees and 2.5 degrees wide: k = 1 covers 10 to 12.5
            // degrees.
            const auto a0 = twoPi * (float) k / 36.0f, a1 = a0 + 0.043633234f;
            rays.startNewSubPath (centreX, sunY);
            rays.lineTo (centreX + 700.0f * std::cos (a0), sunY + 700.0f * std::sin (a0));
            rays.lineTo (centreX + 700.0f * std::cos (a1), sunY + 700.0f * std::sin (a1));
            rays.closeSubPath();
        }
        // Turns the whole fan about the sun's centre. The step of rotation from 360 back to 0 is
        // invisible, as both give the same fan.
        rays.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians ((float) rotation), centreX, sunY));
        g.setColour (tint (0xF2A531, 0.162f * e));
        g.fillPath (rays);
    }

}

void SunburstArt::paintSun (juce::Graphics& g, const Tint& tint, float e) const
{
    const auto sunY = 292.0f - 112.0f * e;
    // 8. Sun rings and the striped face
    {
        static constexpr juce::uint32 rings[] = { 0x8E3614, 0xFBECCC, 0xC8521A, 0xFBECCC,
                                                  0xE8742A, 0xFBECCC, 0xF2A531, 0xFBECCC };
        // The outer radius grows from 84 to 314, and s is the range the rings share. Discs are
        // painted from the largest inwards, so each leaves a band of its colour: at e = 1 the
        // radii go 314, 285.25 and so on down to 112.75. At e = 0 they coincide at 84 and only the
        // last colour shows.
        const auto r = 84.0f + 230.0f * e, s = 230.0f * e;
        for (int k = 0; k < 8; ++k)
        {
            const auto radius = juce::jmax (79.0f, r - (float) k * s / 8.0f);
            g.setColour (tint (rings[k]));
            g.fillEllipse (centreX - radius, sunY - radius, 2.0f * radius, 2.0f * radius);
        }
    }

    constexpr float faceRadius = 78.0f;
    // The state is saved because the stripes are cut by clipping; restoring it below lifts the
    // cuts again.
    g.saveState();
    {
        static constexpr float gapTops[] = { 6.0f, 16.25f, 29.0f, 44.25f, 62.0f, 82.25f, 105.0f };
        static constexpr float gapHeights[] = { 2.0f, 3.35f, 4.7f, 6.05f, 7.4f, 8.75f, 10.1f };
        for (int k = 0; k < 7; ++k)
        {
            // The clip takes whole units, so each gap is rounded outwards. With sunY = 180, the
            // second gap of 196.25 to 199.6 becomes 196 to 200. The face is not painted there, so
            // the innermost ring shows through as a stripe.
            const auto top = (int) std::floor (sunY + gapTops[k]);
            const auto bottom = (int) std::ceil (sunY + gapTops[k] + gapHeights[k]);
            g.excludeClipRegion ({ 194, top, 240, bottom - top });
        }

        const juce::Point<float> light (centreX - 22.0f, sunY - 30.0f);
        juce::ColourGradient face (tint (0xFFF0B8), light, tint (0xDF5E1D), light.translated (112.0f, 0.0f), true);
        face.addColour (0.42, tint (0xF8B63D));
        g.setGradientFill (face);
        g.fillEllipse (centreX - faceRadius, sunY - faceRadius, 2.0f * faceRadius, 2.0f * faceRadius);

        // 9. Halftone, densest near the lower right of the face
        DotBatch halftone (0.495f);
        const juce::Point<float> shadePoint (368.6f, sunY + 34.0f);
        for (float dy = 0.0f; dy <= 156.0f; dy += 6.0f)
        {
            const auto y = sunY - 78.0f + dy;
            // Moves each row sideways so that the dots do not line up in columns: dy = 6 shifts by
            // 3.48, dy = 12 by 6.96 - 6 = 0.96.
            const auto shift = std::fmod (0.58f * dy, 6.0f);
            for (auto x = centreX - 78.0f + shift; x <= centreX + 78.0f; x += 6.0f)
            {
                // Dot centres stay 2 units inside the face's radius of 78, so dots of radius 1.15
                // do not cross its edge.
                if (juce::square (x - centreX) + juce::square (y - sunY) > 76.0f * 76.0f)
                    continue;
                const auto d = shadePoint.getDistanceFrom ({ x, y });
                // From 77 units on, the alpha formula would give zero or less. Halfway, at 38.5,
                // it gives 0.2475.
                if (d >= 77.0f)
                    continue;
                halftone.add (x, y, 2.3f, 0.495f * (1.0f - d / 77.0f));
            }
        }
        // Filled while the stripes are still cut out, so no dots appear in the gaps.
        halftone.fill (g, tint, 0x9C3A10);
    }
    g.restoreState();

    g.setColour (tint (0xFFF4CF, 0.8f));
    // Comes after restoreState(), so the rim runs unbroken across the stripes.
    g.drawEllipse (centreX - faceRadius, sunY - faceRadius, 2.0f * faceRadius, 2.0f * faceRadius, 0.8f);

}

void SunburstArt::paintHorizonAndWaves (juce::Graphics& g, const Tint& tint, float amount) const
{
    const auto e = smoothstep (clamp01 (amount));
    // 10. Horizon details
    const auto f = clamp01 ((amount - 0.2f) / 0.4f);
    if (f > 0.001f)
        drawHorizonDetails (g, tint, f, e, flow);

    // 11. Waves, back to front
    {
        struct Stroke { juce::uint32 colour; float baseY, width, alpha; };
        struct Wave
        {
            juce::uint32 fill;
            float baseY, amplitude, frequency, phase;
            std::array<Stroke, 2> strokes;
            int strokeCount;
        };
        const auto d = (float) drift;
        // The order is the depth: each filled body covers the ones before it, and the foam below
        // picks the foreground by index 3. Phases run faster towards the front, from 0.8 to 1.5
        // times drift, which gives depth, and amplitudes grow with amount.
        const Wave waves[] = {
            { 0xE39A3A, 250.0f, 9.0f + 3.0f * amount, 0.008f, 0.8f * d + 0.5f, { { { 0xFBECCC, 257.0f, 1.6f, 0.6f } } }, 1 },
            { 0xC8521A, 268.0f, 7.0f + 4.0f * amount, 0.011f, d,
              { { { 0xF4DCAE, 276.0f, 2.0f, 0.6f }, { 0xF4DCAE, 282.0f, 1.2f, 0.4f } } }, 2 },
            { 0x8E3614, 292.0f, 6.0f + 3.0f * amount, 0.015f, 1.25f * d + 1.6f, { { { 0xF2B033, 300.0f, 1.6f, 0.6f } } }, 1 },
            { 0x4A210D, 316.0f, 4.0f + 2.0f * amount, 0.02f, 1.5f * d + 3.1f, {}, 0 },
        };
        for (const auto& w : waves)
        {
            g.setColour (tint (w.fill));
            g.fillPath (wave (true, w.baseY, w.amplitude, w.frequency, w.phase));
            // Strokes reuse the shape of their wave with a larger baseY, so they run parallel
            // below the crest, 7 units under it for the first wave. strokeCount keeps the loop off
            // unused array entries.
            for (int i = 0; i < w.strokeCount; ++i)
            {
                const auto& s = w.strokes[(size_t) i];
                strokeWave (g, *this, tint, s.colour, juce::PathStrokeType (s.width), s.baseY, w.amplitude,
                            w.frequency, w.phase, s.alpha);
            }
        }

        // 12. Foam on the foreground water
        const auto& front = waves[3];
        for (float row = 298.0f; row <= 330.0f; row += 6.0f)
        {
            juce::Path foam;
            for (auto x = 3.0f + std::fmod (0.58f * row, 6.0f); x < canvasWidth; x += 6.0f)
                if (row >= waveY (x, front.baseY, front.amplitude, front.frequency, front.phase) + 2.0f)
                    foam.addEllipse (x - 1.15f, row - 1.15f, 2.3f, 2.3f);
            if (! foam.isEmpty())
            {
                // Foam gets denser with depth: row 298 has alpha 0.35 * 6 / 50 = 0.042, row 328
                // about 0.25.
                g.setColour (tint (0x9C3A10, 0.35f * juce::jmin (1.0f, (row - 292.0f) / 50.0f)));
                g.fillPath (foam);
            }
        }
    }

}

// This goes into the layer composed last, so its vignette and dusk darken the moving rays, clouds
// and waves too. Within it, the order puts both shades over the title.
void SunburstArt::paintFront (juce::Graphics& g, const Tint& tint, float amount) const
{
    const juce::Rectangle<float> canvas (0.0f, 0.0f, canvasWidth, canvasHeight);
    // 13. Title block
    const auto t = smoothstep (clamp01 ((amount - 0.12f) / 0.45f));
    if (t > 0.001f && titleText.isNotEmpty())
    {
        g.saveState();
        g.addTransform (juce::AffineTransform::translation (0.0f, 10.0f - 10.0f * t));
        g.setColour (tint (0x4A210D, t));
        // Two offset copies, the farther one first, make the block shadow. The light fill comes
        // last and covers the inner half of the outline stroke.
        g.fillPath (titleOutline, juce::AffineTransform::translation (6.0f, 6.0f));
        g.setColour (tint (0xD9541C, t));
        g.fillPath (titleOutline, juce::AffineTransform::translation (3.0f, 3.0f));
        g.setColour (tint (0x4A210D, t));
        g.strokePath (titleOutline, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (tint (0xFDF0D2, t));
        g.fillPath (titleOutline);

        g.setColour (tint (0x7A2E12, t));
        g.drawLine (198.0f, 103.0f, 430.0f, 103.0f, 1.2f);
        g.drawLine (198.0f, 127.0f, 430.0f, 127.0f, 1.2f);
        g.fillPath (subtitleOutline);
        g.restoreState();
    }

    // 14. Vignette
    {
        g.saveState();
        // Squashes the circle of radius 520 vertically about its centre to about 278. The shade
        // stays clear out to 0.62 * 520 = 322 units sideways and reaches its full 0.3 at 471.
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.535032f, centreX, 168.0f));
        juce::ColourGradient vignette (tint (0x3B1D0E, 0.0f), centreX, 168.0f, tint (0x3B1D0E, 0.3f),
                                       centreX + 520.0f, 168.0f, true);
        vignette.addColour (0.62, tint (0x3B1D0E, 0.0f));
        vignette.addColour (471.0 / 520.0, tint (0x3B1D0E, 0.3f));
        g.setGradientFill (vignette);
        g.fillEllipse (-206.0f, -352.0f, 1040.0f, 1040.0f);
        g.restoreState();
    }

    // 15. Corner dots
    g.setColour (tint (0x4D2E14, 0.55f));
    // As with the grain, the image is only a mask and the colour set above is what gets painted.
    g.drawImage (dots, canvas, juce::RectanglePlacement::stretchToFit, true);

    // 16. Dusk
    const auto dusk = duskAlpha (amount);
    if (dusk > 0.0f)
    {
        g.setColour (tint (0x160E09, dusk));
        g.fillRect (canvas);
    }

}

// Counts below 2 are left out. Equal names, ignoring case, with 5 records give "5 records · 28
// bands"; otherwise the kit name leads, as in "Name · 5 records", or stands alone. The profile
// name serves only for the comparison.
juce::String SunburstArt::subtitleFor (const juce::String& kitName, const juce::String& profileName, int records)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto recordsText = records >= 2 ? juce::String (records) + " records" : juce::String();
    const juce::String bandsText ("28 bands");
    if (kitName.equalsIgnoreCase (profileName))
        return recordsText.isEmpty() ? bandsText : recordsText + dot + bandsText;
    return recordsText.isEmpty() ? kitName : kitName + dot + recordsText;
}

juce::String SunburstArt::subtitleFor (const ProfileLabels& labels)
{
    // The user's own profiles show their count even at 0 or 1, with the singular for exactly 1: "1
    // reference · 28 bands".
    if (labels.kitId != MyProfiles::kitId)
        return subtitleFor (labels.kitName, labels.profileName, labels.records);
    return juce::String (labels.records) + (labels.records == 1 ? " reference" : " references")
         + juce::String::fromUTF8 (" \xc2\xb7 ") + "28 bands";
}

// Uses a new instance whose clocks were never advanced, so the still does not depend on any
// running animation. Sizes below 1 are raised to 1 to keep the image valid.
juce::Image SunburstArt::renderStill (int width, int height, float amount, const juce::String& title,
                                      const juce::String& subtitle)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    SunburstArt art;
    art.paint (g, image.getBounds().toFloat(), amount, title, subtitle);
    return image;
}
