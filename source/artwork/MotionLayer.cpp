/*
 * Draws a profile's frames with their motion at the current animation time. drawArtFrames gets the
 * cross-faded picture from KitArtwork, then ripples it, adds window lights, beacons and haze, or
 * draws it plain, and puts the title on top. advance moves the clock and tells the caller when a
 * repaint is due. liquidShift and windowSwitch depend on their arguments alone, so equal times
 * give equal ripples and lights. Scratch images and the tinted haze are kept between draws and
 * made again once dropped.
 */
#include "artwork/MotionLayer.h"

#include "artwork/ArtCurves.h"
#include "artwork/FastDraw.h"
#include "artwork/KitArtwork.h"
#include "artwork/Lights.h"

#include <array>
#include <cmath>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float screenWidth = 628.0f; // the width the motion's distances are measured on

    using ArtCurves::smoothstep;

    void ensureRgb (juce::Image& image, juce::Rectangle<int> size)
    {
        if (image.getBounds() != size || image.getFormat() != juce::Image::RGB)
            image = juce::Image (juce::Image::RGB, size.getWidth(), size.getHeight(), false, juce::SoftwareImageType());
    }

    int byteDistance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    }
}

MotionLayer::MotionLayer()
{
    buildMotionTextures();
}

void MotionLayer::buildMotionTextures()
{
    // Three layers of noise whose weights add up to 1. Each grid has one row more than its cells,
    // for the bottom edge, but no extra column, since the lookup wraps with column % columns: the
    // right edge meets the left, and copies laid side by side show no seam.
    struct Octave { int columns, rows; float weight; std::vector<float> grid; };
    std::array<Octave, 3> octaves { { { 6, 3, 0.55f, {} }, { 12, 6, 0.3f, {} }, { 24, 10, 0.15f, {} } } };

    // The fixed seed gives every instance the same haze.
    juce::Random random (27);
    for (auto& o : octaves)
    {
        o.grid.resize ((size_t) (o.columns * (o.rows + 1)));
        for (auto& v : o.grid)
            v = random.nextFloat();
    }

    hazeMask = juce::Image (juce::Image::ARGB, hazeWidth, hazeHeight, true, juce::SoftwareImageType());
    const juce::Image::BitmapData data (hazeMask, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < hazeHeight; ++y)
    {
        // The envelope falls to 0 towards the top and bottom edges and is 1 for b from 0.32 to
        // 0.68, so a haze layer has no hard edge.
        const auto b = ((float) y + 0.5f) / (float) hazeHeight;
        const auto envelope = smoothstep (juce::jlimit (0.0f, 1.0f, (1.0f - b) / 0.32f))
                              * smoothstep (juce::jlimit (0.0f, 1.0f, b / 0.32f));
        for (int x = 0; x < hazeWidth; ++x)
        {
            const auto u = ((float) x + 0.5f) / (float) hazeWidth;
            float sum = 0.0f;
            for (const auto& o : octaves)
            {
                const auto gx = (float) o.columns * u;
                const auto k = (int) gx;
                const auto fx = smoothstep (gx - (float) k);
                const auto gy = (float) o.rows * b;
                const auto m = juce::jmin (o.rows - 1, (int) gy);
                const auto fy = smoothstep (gy - (float) m);
                const auto at = [&o] (int row, int column) {
                    return o.grid[(size_t) (row * o.columns + column % o.columns)];
                };
                const auto top = at (m, k) + (at (m, k + 1) - at (m, k)) * fx;
                const auto bottom = at (m + 1, k) + (at (m + 1, k + 1) - at (m + 1, k)) * fx;
                sum += (top + (bottom - top) * fy) * o.weight;
            }
            // Noise below 0.3 becomes clear: a sum of 0.6 gives (0.6 - 0.3) * 1.9 = 0.57, or alpha
            // 145 where the envelope is 1.
            const auto alpha = juce::jlimit (0.0f, 1.0f, (sum - 0.3f) * 1.9f) * envelope;
            const auto a = (juce::uint8) juce::roundToInt (alpha * 255.0f);
            // White premultiplied by its alpha has all four bytes equal.
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (a, a, a, a);
        }
    }
    tintedHaze = {};
}

void MotionLayer::dropScratch()
{
    // hazeMask is kept, since the draws do not rebuild it; the images dropped here are made again
    // by the next draw that needs them.
    liquidScratch = {};
    cityScratch = {};
    screenScratch = {};
    tintedHaze = {};
    tintedHazeHalf = {};
}

bool MotionLayer::advance (double dt)
{
    // A long gap between calls counts as 0.1 s at most, so the motion does not leap. With steps of
    // 0.02 s every third call reports a repaint. The first test below covers a clock that lies
    // before the last repaint.
    animTime += juce::jmin (dt, 0.1);
    if (lastArtRepaint > animTime || animTime - lastArtRepaint >= 0.05)
    {
        lastArtRepaint = animTime;
        return true;
    }
    return false;
}

void MotionLayer::setTime (double seconds)
{
    animTime = seconds;
    // With -1 here the next advance reports a repaint for any time from 0 up.
    lastArtRepaint = -1.0;
}

void MotionLayer::updateTintedHaze (juce::Colour glow) const
{
    if (! hazeMask.isValid())
        return;
    // The glow is compared with the colour last used for tinting, not the one last seen, so slow
    // drifts add up until they reach 13. A change of 4 in each channel sums to 12 and keeps the
    // old tint.
    if (tintedHaze.isValid() && byteDistance (glow, tintColour) < 13)
        return;

    tintColour = glow;
    const auto tint = glow.interpolatedWith (juce::Colours::white, 0.25f);
    if (tintedHaze.getBounds() != hazeMask.getBounds() || tintedHaze.getFormat() != juce::Image::ARGB)
        tintedHaze = juce::Image (juce::Image::ARGB, hazeMask.getWidth(), hazeMask.getHeight(), false,
                                  juce::SoftwareImageType());

    const juce::Image::BitmapData mask (hazeMask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (tintedHaze, juce::Image::BitmapData::writeOnly);
    const auto r = (unsigned) tint.getRed(), g = (unsigned) tint.getGreen(), b = (unsigned) tint.getBlue();
    for (int y = 0; y < out.height; ++y)
    {
        const auto* m = reinterpret_cast<const juce::PixelARGB*> (mask.getLinePointer (y));
        auto* o = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        for (int x = 0; x < out.width; ++x)
        {
            const auto a = (unsigned) m[x].getAlpha();
            // The tint is premultiplied with rounding: 200 at alpha 128 is (25600 + 127) / 255 =
            // 100.
            o[x].setARGB ((juce::uint8) a, (juce::uint8) ((r * a + 127u) / 255u), (juce::uint8) ((g * a + 127u) / 255u),
                          (juce::uint8) ((b * a + 127u) / 255u));
        }
    }
    // Halved again at each new tint, so that both copies carry the same colour.
    FastDraw::halve (tintedHaze, tintedHazeHalf);
}

int MotionLayer::liquidShift (int row, int height, int width, float position, float time)
{
    const auto a = juce::jlimit (0.0f, 1.0f, position);
    // The weights of the two sines below add up to 1, so amp bounds the shift: 2 pixels at
    // position 0 and 6.5 at position 1. The limit of a quarter of the width matters for very
    // narrow pictures, where it keeps the row copies in drawLiquid from running to a negative
    // length.
    const auto amp = 4.5f * a + 2.0f;
    const auto limit = width / 4;
    const auto s = (0.4f * a + 0.6f) * time;
    const auto v = ((float) row + 0.5f) / (float) juce::jmax (1, height);
    // Seven broad ripples fit the height, 96 rows each in a picture of 672, and travel upwards
    // while the finer ones travel down.
    const auto wave = 0.7f * std::sin (twoPi * (7.0f * v + s / 7.0f)) + 0.3f * std::sin (twoPi * (17.7f * v - s / 4.3f));
    return juce::jlimit (-limit, limit, (int) std::nearbyint (wave * amp));
}

float MotionLayer::windowSwitch (int code, float time)
{
    const auto c = (juce::uint32) code;
    // Time is cut into periods whose length and phase depend on the code: code 12 has periods of
    // 3.1 + 0.37 * 1 = 3.47 s.
    const auto d = 0.173 * code + (double) time / (3.1 + 0.37 * (code % 11));
    const auto period = (juce::uint32) (juce::int64) std::floor (d);
    // Hashing the code with the period number decides once for the whole period whether the window
    // switches, with no state to keep. The products are meant to wrap, which unsigned arithmetic
    // allows.
    auto h = c * 374761393u + period * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    // Folding the two halves together leaves 16 bits, so r runs from 0 to 1.
    const auto r = (float) ((h & 0xFFFFu) ^ (h >> 16)) / 65535.0f;
    const auto chance = code <= Lights::lastLitCode ? 0.1f : 0.06f;
    if (! (chance > r))
        return 0.0f;
    // The switch ramps up over the first sixth of the period and down over the last: a fraction of
    // 0.1 gives 0.6. It is 0 at both ends, so passing into the next period causes no jump.
    const auto frac = (float) (d - std::floor (d));
    return juce::jlimit (0.0f, 1.0f, 6.0f * juce::jmin (frac, 1.0f - frac));
}

void MotionLayer::applyWindows (const Lights& lights, juce::Image::BitmapData& bitmap, float weight, float time)
{
    if (lights.windowOffsets.empty() || ! lights.fits (bitmap))
        return;

    // Every window of one code behaves alike, so the effect is worked out
    // once per code and then applied to the pixels.
    std::array<float, 256> factor {};
    // For a dark window the factor is the share of the light colour mixed in; for a lit one it
    // multiplies the pixel. A lit window switched fully off has g = 0 and keeps 0.3 of its
    // brightness; at weight 0.5 the factor is 1 - 0.7 * 0.5 = 0.65.
    for (int code = 1; code < 256; ++code)
    {
        const auto f = windowSwitch (code, time);
        if (code > Lights::lastLitCode)
            factor[(size_t) code] = f * 0.92f * weight;
        else
        {
            auto g = 1.0f - f;
            // Lit codes divisible by 9 also flicker, with g scaled by 0.72 to 1.
            if (code % 9 == 0)
                g *= 0.86f + 0.14f * std::sin ((float) code + 9.0f * time);
            factor[(size_t) code] = 1.0f - (1.0f - (0.7f * g + 0.3f)) * weight;
        }
    }

    const auto lr = (float) lights.colour.getRed(), lg = (float) lights.colour.getGreen(),
               lb = (float) lights.colour.getBlue();
    const auto size = (size_t) bitmap.lineStride * (size_t) bitmap.height;
    auto* data = bitmap.data;
    for (size_t i = 0; i < lights.windowOffsets.size(); ++i)
    {
        const auto offset = (size_t) lights.windowOffsets[i];
        // An offset whose pixel would not lie wholly inside the bitmap is skipped.
        if (lights.windowOffsets[i] < 0 || offset + sizeof (juce::PixelRGB) > size)
            continue;
        const auto code = lights.windowCodes[i];
        const auto k = factor[code];
        auto* px = reinterpret_cast<juce::PixelRGB*> (data + offset);
        const auto r = (float) px->getRed(), g = (float) px->getGreen(), b = (float) px->getBlue();
        if (code > Lights::lastLitCode)
        {
            if (k > 0.0f)
                px->setARGB (255, (juce::uint8) (r + (lr - r) * k), (juce::uint8) (g + (lg - g) * k),
                             (juce::uint8) (b + (lb - b) * k));
        }
        else if (k != 1.0f)
        {
            px->setARGB (255, (juce::uint8) (r * k), (juce::uint8) (g * k), (juce::uint8) (b * k));
        }
    }
}

void MotionLayer::drawArtFrames (juce::Graphics& g, juce::Rectangle<float> area, const KitArtwork& art,
                                 float position) const
{
    const auto t = (float) animTime;
    const auto a = juce::jlimit (0.0f, 1.0f, position);

    // Saving the state confines the clip and the opacity to this call. The clip cuts off beacon
    // glows and haze tiles that reach past the area.
    g.saveState();
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setOpacity (1.0f); // images take the opacity of the current colour
    // This has to come before the motion is drawn: blending also sets the glow colour and makes
    // getLights answer, and drawCity reads both.
    const auto& image = art.blendedFrame (position);
    if (image.isValid())
    {
        switch (art.getMotion())
        {
            case MotionKind::liquid: drawLiquid (g, area, image, a, t); break;
            case MotionKind::city: drawCity (g, area, art, image, a, t); break;
            case MotionKind::crossFade: FastDraw::drawStretched (g, image, area, screenScratch); break;
        }
        art.drawArtTitle (g, area, position);
    }
    g.restoreState();
}

void MotionLayer::drawLiquid (juce::Graphics& g, juce::Rectangle<float> area, const juce::Image& image, float a,
                              float t) const
{
    ensureRgb (liquidScratch, image.getBounds());
    {
        const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dst (liquidScratch, juce::Image::BitmapData::writeOnly);
        const auto w = src.width, ps = src.pixelStride;
        for (int y = 0; y < src.height; ++y)
        {
            const auto shift = liquidShift (y, src.height, w, a, t);
            const auto* in = src.getLinePointer (y);
            auto* out = dst.getLinePointer (y);
            if (shift >= 0)
            {
                // A shift to the right leaves a gap that repeats the row's first pixel; one to the
                // left repeats the last. A B C D shifted by 1 becomes A A B C, and by -1 it
                // becomes B C D D.
                std::memcpy (out + shift * ps, in, (size_t) ((w - shift) * ps));
                for (int x = 0; x < shift; ++x)
                    std::memcpy (out + x * ps, in, (size_t) ps);
            }
            else
            {
                const auto s = -shift;
                std::memcpy (out, in + s * ps, (size_t) ((w - s) * ps));
                for (int x = w - s; x < w; ++x)
                    std::memcpy (out + x * ps, in + (w - 1) * ps, (size_t) ps);
            }
        }
    }
    FastDraw::drawStretched (g, liquidScratch, area, screenScratch);
}

void MotionLayer::drawCity (juce::Graphics& g, juce::Rectangle<float> area, const KitArtwork& art,
                            const juce::Image& image, float a, float t) const
{
    const auto n = art.getFrameCount();
    // The same split as in blendedFrame, so i, i + 1 and the two weights belong to the frames
    // mixed in image. A valid image means there are at least two frames, so i is not negative.
    const auto p = a * (float) (n - 1);
    const auto i = juce::jmin (n - 2, (int) p);
    const auto w1 = p - (float) i, w0 = 1.0f - w1;
    const auto haveLights = art.getLightsCount() > 0;

    const juce::Image* picture = &image;
    if (haveLights)
    {
        // image is KitArtwork's cached blend, so the lights go onto a copy; written in place they
        // would pile up over successive draws.
        ensureRgb (cityScratch, image.getBounds());
        {
            const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData dst (cityScratch, juce::Image::BitmapData::readWrite);
            const auto rowBytes = (size_t) (src.width * src.pixelStride);
            for (int y = 0; y < src.height; ++y)
                std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), rowBytes);
            if (w0 > 0.001f)
                applyWindows (art.getLights (i), dst, w0, t);
            if (w1 > 0.001f)
                applyWindows (art.getLights (i + 1), dst, w1, t);
        }
        picture = &cityScratch;
    }
    FastDraw::drawStretched (g, *picture, area, screenScratch);

    const auto k = area.getWidth() / screenWidth;

    // Beacons
    if (haveLights)
    {
        // Beacons are stored in picture pixels: a picture 1256 wide in an area 628 wide gives sx =
        // 0.5.
        const auto sx = area.getWidth() / (float) picture->getWidth();
        const auto sy = area.getHeight() / (float) picture->getHeight();
        const juce::Colour glow (0xFFFF3A2A), core (0xFFFFD0C0);
        for (const auto& [index, weight] : { std::pair<int, float> { i, w0 }, std::pair<int, float> { i + 1, w1 } })
        {
            if (weight <= 0.001f)
                continue;
            for (const auto& beacon : art.getLights (index).beacons)
            {
                // Each beacon flashes for 0.3 s in every 1.8 s, brightest at 0.15 s. The x term
                // staggers them: a beacon 100 pixels further right runs 1.3 s ahead.
                const auto alpha = juce::jlimit (0.0f, 1.0f,
                                                 1.0f - std::abs (std::fmod (0.013f * beacon.x + t, 1.8f) - 0.15f) / 0.15f)
                                   * weight;
                if (alpha <= 0.0f)
                    continue;
                const auto cx = beacon.x * sx + area.getX(), cy = beacon.y * sy + area.getY();
                const auto r = 7.0f * k, rc = 1.2f * k;
                g.setGradientFill (juce::ColourGradient (glow.withAlpha (alpha), cx, cy, glow.withAlpha (0.0f), cx + r, cy, true));
                g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
                g.setColour (core.withAlpha (alpha));
                g.fillEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);
            }
        }
    }

    // Haze
    updateTintedHaze (art.getGlowColour());
    if (tintedHaze.isValid())
    {
        // The haze thins to 0.4 of its strength as the position reaches 1.
        const auto v = 1.0f - 0.6f * smoothstep (a);
        const auto tile = (float) tintedHaze.getWidth() * 0.5f * k;
        struct Layer { float opacity; float offset; float y; };
        // The first layer drifts right at 9 units a second and the second left at 5, while their
        // opacities swing by 35 % over 9 s and 13 s. fmod keeps the sign of its argument, so the
        // second offset turns negative after about 41 s.
        const Layer layers[] = {
            { juce::jlimit (0.0f, 1.0f, (1.0f + 0.35f * std::sin (twoPi * t / 9.0f)) * 0.46f * v),
              std::round (std::fmod (9.0f * t * k, tile)),
              std::round (2.0f * (area.getY() + 0.4f * area.getHeight())) / 2.0f },
            { juce::jlimit (0.0f, 1.0f, (1.0f + 0.35f * std::sin (twoPi * t / 13.0f + 2.1f)) * 0.34f * v),
              std::round (std::fmod ((203.7f - 5.0f * t) * k, tile)),
              std::round (2.0f * (area.getY() + 0.14f * area.getHeight())) / 2.0f },
        };
        // Drawn 1:1, the half-size copy is blitted at the nearest whole pixel.
        const auto blit = FastDraw::drawsOneToOne (g) && k == 1.0f && tintedHazeHalf.isValid();
        for (const auto& layer : layers)
        {
            g.setOpacity (layer.opacity);
            // Tiling starts at or left of the area's edge, so no gap opens there. With a tile of
            // 400, an offset of 90 starts at -310 and one of -50 at -50, both measured from the
            // area's left edge.
            for (auto x = area.getX() + layer.offset - (layer.offset > 0.0f ? tile : 0.0f); x < area.getRight(); x += tile)
            {
                if (blit)
                    g.drawImageAt (tintedHazeHalf, juce::roundToInt (x), juce::roundToInt (layer.y));
                else
                    g.drawImageTransformed (tintedHaze, juce::AffineTransform::scale (0.5f * k).translated (x, layer.y));
            }
        }
        g.setOpacity (1.0f);
    }
}
