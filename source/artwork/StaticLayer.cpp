/*
 * Paints the window's fixed background once in build() and replays it in draw(). build() works in
 * 940 x 600 window units through a 2x transform and paints from the body upward, so the order of
 * its steps is the stacking order. It ends by averaging the finished picture down to a second
 * image at 1x. draw() only picks one of the two images, so build() has to run first, and again if
 * anything it paints should change.
 */
#include "artwork/StaticLayer.h"

#include "artwork/WindowStyle.h"
#include "artwork/WindowText.h"

#include <cmath>

namespace
{
    juce::Colour black (float alpha)
    {
        return juce::Colours::black.withAlpha (alpha);
    }

    juce::Colour white (float alpha)
    {
        return juce::Colours::white.withAlpha (alpha);
    }

    juce::Path rounded (juce::Rectangle<float> r, float corner)
    {
        juce::Path p;
        p.addRoundedRectangle (r, corner);
        return p;
    }

    juce::Path ellipse (juce::Rectangle<float> r)
    {
        juce::Path p;
        p.addEllipse (r);
        return p;
    }

    // Each pixel the mean of the 2 x 2 block it stands for. A resampling draw
    // would fade the last row and column, which have no neighbours beyond.
    juce::Image halfSize (const juce::Image& source)
    {
        // An odd last row or column is dropped by the division; build() passes 1880 x 1200, which
        // halves exactly to 940 x 600.
        const auto w = source.getWidth() / 2, h = source.getHeight() / 2;
        juce::Image result (juce::Image::ARGB, w, h, false);
        // The loops below step four bytes per pixel, so the source has to be ARGB like the result.
        // JUCE stores ARGB premultiplied, which is why the channels can be averaged separately
        // without colour fringes at transparent edges.
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            const auto* top = in.getLinePointer (2 * y);
            const auto* bottom = in.getLinePointer (2 * y + 1);
            auto* row = out.getLinePointer (y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Byte offsets of channel c in the left and right source pixel: x = 3, c = 1
                    // gives a = 25 and b = 29.
                    const auto a = (size_t) (8 * x + c), b = a + 4;
                    // The + 2 rounds to nearest instead of down. Four full bytes give (1020 + 2) /
                    // 4 = 255, so the sum cannot overflow the byte.
                    row[4 * x + c] = (juce::uint8) ((top[a] + top[b] + bottom[a] + bottom[b] + 2) / 4);
                }
        }
        return result;
    }

    // Callers draw the shadow before they fill the shape itself, so the fill covers the part of
    // the blur that lies under it.
    void shadow (juce::Graphics& g, const juce::Path& shape, float alpha, int radius, int dy)
    {
        juce::DropShadow (black (alpha), radius, { 0, dy }).drawForPath (g, shape);
    }
}

StaticLayer::StaticLayer (FontFunction f, juce::Image logoImage)
    : fonts (std::move (f)), logo (std::move (logoImage))
{
}

void StaticLayer::draw (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    // The 1x copy fits only when one window unit is one physical pixel and the size is unchanged.
    // At a factor of 1.5, say, the 2x image is scaled down instead, which keeps edges sharper than
    // enlarging the 1x copy.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && bounds.getWidth() == width
        && bounds.getHeight() == height && imageAtScaleOne.isValid())
        g.drawImageAt (imageAtScaleOne, bounds.getX(), bounds.getY());
    else
        g.drawImage (image, bounds.toFloat());
}

void StaticLayer::build()
{
    image = juce::Image (juce::Image::ARGB, 2 * width, 2 * height, true);
    juce::Graphics g (image);
    // From here on, coordinates are window units: x = 940 lands on pixel column 1880.
    g.addTransform (juce::AffineTransform::scale (2.0f));

    const auto text = [&g] (const juce::String& t, const juce::Font& font, juce::Colour colour,
                            juce::Rectangle<float> area, juce::Justification just) {
        drawWindowText (g, t, font, colour, area, just);
    };

    // 1. Body
    g.setGradientFill (juce::ColourGradient::vertical (Col::bodyA, 0.0f, Col::bodyB, 600.0f));
    g.fillRect (0.0f, 0.0f, 940.0f, 600.0f);

    // 2-3. Top bar with its shadow and a highlight along its top edge
    juce::Path bar;
    bar.addRectangle (0.0f, 0.0f, 940.0f, 64.0f);
    shadow (g, bar, 0.25f, 18, 6);
    g.setGradientFill (juce::ColourGradient::vertical (Col::barA, 0.0f, Col::barB, 64.0f));
    g.fillRect (0.0f, 0.0f, 940.0f, 64.0f);
    g.setColour (white (0.06f));
    g.fillRect (0.0f, 0.0f, 940.0f, 1.0f);

    // 4. Logo
    // Images take the opacity of the current colour, so reset it first.
    g.setOpacity (1.0f);
    if (logo.isValid())
        g.drawImage (logo, { 18.0f, 12.0f, 190.0f, 40.0f }, juce::RectanglePlacement::stretchToFit);

    // 5. Knob captions
    text ("AMOUNT", fonts (9.5f, true, 0.3f), Col::ink, { 36.0f, 106.0f, 200.0f, 11.59f }, juce::Justification::centred);
    text (juce::String::fromUTF8 ("0 \xe2\x80\x94 100"), fonts (9.0f, true, 0.3f), Col::mute,
          { 36.0f, 388.0f, 200.0f, 10.98f }, juce::Justification::centred);

    // 6. Knob track
    const juce::Point<float> c (136.0f, 236.0f);
    juce::Path track;
    // JUCE measures arc angles clockwise from the top, so this runs from lower left over the top
    // to lower right, 270 degrees, leaving the gap at the bottom.
    track.addCentredArc (c.x, c.y, 96.0f, 96.0f, 0.0f, juce::degreesToRadians (-135.0f), juce::degreesToRadians (135.0f), true);
    g.setColour (black (0.1f));
    g.strokePath (track, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // 7. Ticks
    g.setColour (Col::ink.withAlpha (0.3f));
    for (int k = 0; k <= 10; ++k)
    {
        // Eleven ticks 27 degrees apart span the same arc as the track: k = 0 is -135, k = 5 is 0
        // and k = 10 is 135. With angles taken from the top, x uses the sine and y the negated
        // cosine, so k = 5 is drawn from (136, 128) to (136, 123).
        const auto a = juce::degreesToRadians (27.0f * (float) k - 135.0f);
        const auto s = std::sin (a), co = std::cos (a);
        g.drawLine (c.x + 108.0f * s, c.y - 108.0f * co, c.x + 113.0f * s, c.y - 113.0f * co, 1.2f);
    }

    // 8. Knob body
    const juce::Rectangle<float> body (60.0f, 160.0f, 152.0f, 152.0f);
    const auto bodyPath = ellipse (body);
    shadow (g, bodyPath, 0.22f, 34, 22);
    shadow (g, bodyPath, 0.08f, 6, 3);
    g.setColour (black (0.08f));
    g.drawEllipse ({ 59.5f, 159.5f, 153.0f, 153.0f }, 1.0f);
    {
        const juce::Point<float> centre (136.0f, 202.56f);
        // The distance from the highlight to the lower corners of the body's box, about 133. The
        // knob's lowest point is 109.44 away, about 0.82 along the gradient, so the last colour is
        // approached but not reached inside the circle.
        const auto radius = std::hypot (76.0f, 109.44f);
        juce::ColourGradient shade (Col::knobA, centre, Col::knobC, centre.translated (radius, 0.0f), true);
        shade.addColour (0.55, Col::knobB);
        g.setGradientFill (shade);
        g.fillPath (bodyPath);
    }
    // Clear down to y = 302, then darkening over the last 10 units, which shades only the foot of
    // the knob.
    g.setGradientFill (juce::ColourGradient::vertical (black (0.0f), 302.0f, black (0.08f), 312.0f));
    g.fillPath (bodyPath);
    // The white fades out by y = 166, so the outline shows as a rim light on the top of the knob
    // only.
    g.setGradientFill (juce::ColourGradient::vertical (white (0.5f), 160.0f, white (0.0f), 166.0f));
    g.drawEllipse ({ 60.5f, 160.5f, 151.0f, 151.0f }, 1.0f);

    // 9. Frame
    const auto frame = Geo::frame;
    shadow (g, rounded (frame, 14.0f), 0.2f, 50, 26);
    g.setColour (white (0.25f));
    // The frame painted next covers this light copy except for the 2 units by which it is shifted
    // down, which remain as a thin lip under the lower edge.
    g.fillPath (rounded (frame.translated (0.0f, 2.0f), 14.0f));
    g.setGradientFill (juce::ColourGradient::vertical (Col::frameA, frame.getY(), Col::frameB, frame.getBottom()));
    g.fillPath (rounded (frame, 14.0f));
    g.setColour (white (0.08f));
    g.drawLine (frame.getX() + 10.0f, frame.getY() + 1.0f, frame.getRight() - 10.0f, frame.getY() + 1.0f, 1.0f);

    // 10. Frame caption
    text ("PROFILE", fonts (9.5f, true, 0.3f), Col::frameInk, { 282.0f, 112.0f, 200.0f, 11.59f },
          juce::Justification::centredLeft);

    // 11. Screen well
    g.setColour (juce::Colour (0xFF111111));
    g.fillPath (rounded (Geo::screen, 9.0f));

    // 12. Readout pills
    for (auto x : { 262.0f, 486.0f, 710.0f })
    {
        // The corner radius is half the height of 48, so the ends are half circles. The outline
        // below lies half a unit outside with radius 24.5 to stay concentric.
        const auto pill = rounded ({ x, 508.0f, 200.0f, 48.0f }, 24.0f);
        shadow (g, pill, 0.12f, 18, 10);
        g.setGradientFill (juce::ColourGradient::vertical (Col::pillA, 508.0f, Col::pillB, 556.0f));
        g.fillPath (pill);
        g.setColour (black (0.06f));
        g.drawRoundedRectangle ({ x - 0.5f, 507.5f, 201.0f, 49.0f }, 24.5f, 1.0f);
    }

    // 13. Footer caption
    text ("SOURCE", fonts (8.5f, true, 0.26f), Col::mute, { 36.0f, 573.63f, 100.0f, 10.37f },
          juce::Justification::centredLeft);

    // 14. Window edge
    g.setColour (black (0.18f));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 940.0f, 600.0f), 1.0f);

    // Has to stay last: it copies finished pixels, so anything painted after it would be missing
    // when the window is drawn at scale 1.
    imageAtScaleOne = halfSize (image);
}
