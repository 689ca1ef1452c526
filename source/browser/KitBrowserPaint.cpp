/*
 * Paints the kit browser, a 648 by 460 panel, from the state held in model. paint() calls
 * readStore(), lays down the shadow corners, panel, title, close button and tabs, then hands over
 * to paintStore(), or to paintKits() and paintProfiles(), by the current view. Strip arrows, the
 * drop zone and an open dialog follow, so later layers cover earlier ones. Much of the layout is
 * fixed panel coordinates repeated between painters, so a moved element has to be moved wherever
 * its numbers recur. The helpers at the top give both views the same text, cover and card styles.
 */
#include "browser/KitBrowser.h"

#include "browser/TextFit.h"

namespace
{
    const juce::Colour frameA (0xFF232326);
    const juce::Colour frameB (0xFF18181A);
    const juce::Colour frameInk (0xFFC9C9CC);
    const juce::Colour buttonInk (0xFF111111);
    const juce::Colour lightButtonHover (0xFFEDEDED);
    const juce::Colour newBadge (0xFFFFD84D);
    const juce::Colour developmentBadge (0xFFFF9B54);
    const juce::Colour errorInk (0xFFFF6B6B);
    const juce::Colour dialogBody (0xFF2A2A2E);

    // These go through fromUTF8 because they hold bytes above ASCII, which juce::String's plain
    // char pointer constructor does not take as UTF-8.
    const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7 ");
    const juce::String spacedDot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::String loadingText = juce::String::fromUTF8 ("LOADING THE STORE\xe2\x80\xa6");

    juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }

    // The last argument of drawText turns off JUCE's own ellipsis, so text wider than its area
    // would simply lose its end. Callers with text of unknown length shorten it first, as
    // fittedName does.
    void text (juce::Graphics& g, const juce::String& s, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification justification)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (s, area, justification, false);
    }

    // One line, left-justified, shortened with "..." to the area's width.
    void fittedName (juce::Graphics& g, const juce::String& s, const juce::Font& font, juce::Colour colour,
                     juce::Rectangle<float> area, juce::Justification justification = juce::Justification::centredLeft)
    {
        // Measuring and drawing use the same font object. If the two differed, the shortened
        // string could still be too wide for the area.
        text (g, fitText (s, font, area.getWidth()), font, colour, area, justification);
    }

    // One line squeezed down to 90 % of its width before it is cut.
    void squeezedLine (juce::Graphics& g, const juce::String& s, const juce::Font& font, juce::Colour colour,
                       juce::Rectangle<float> area)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, s, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              juce::Justification::centredLeft, 1, 0.9f);
        g.setColour (colour);
        glyphs.draw (g);
    }

    // Fills a rounded rectangle with the image, or with a faint white when the image is null,
    // which is how a card looks while it has no cover to show. The clip and the opacity are undone
    // by restoreState, so they don't leak into what the caller draws next.
    void drawCover (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> rect, float opacity)
    {
        g.saveState();
        juce::Path clip;
        clip.addRoundedRectangle (rect, 7.0f);
        g.reduceClipRegion (clip);
        if (image.isValid())
        {
            // The larger of the two ratios makes the image cover the rectangle on both axes, and
            // the clip cuts the excess. A 400 by 400 image in a 123 by 92 area has ratios 0.3075
            // and 0.23, so it is drawn 123 by 123 and, being centred, loses 15.5 at the top and at
            // the bottom.
            const auto scale = juce::jmax (rect.getWidth() / (float) image.getWidth(), rect.getHeight() / (float) image.getHeight());
            const auto w = (float) image.getWidth() * scale, h = (float) image.getHeight() * scale;
            g.setOpacity (opacity);
            g.drawImageTransformed (image, juce::AffineTransform::scale (scale)
                                               .translated (rect.getCentreX() - w * 0.5f, rect.getCentreY() - h * 0.5f));
            g.setOpacity (1.0f);
        }
        else
        {
            g.setColour (white (0.06f));
            g.fillRect (rect);
        }
        g.restoreState();
    }

    // A pill-shaped label in the top right corner of a card's cover.
    void coverBadge (juce::Graphics& g, const juce::String& label, const juce::Font& badgeFont, juce::Colour fill,
                     float coverRight)
    {
        // The 14 extra units are 7 of padding on either side. The badge is placed from its right
        // edge, so a longer label grows to the left, and its radius of 7.575 is half the height,
        // which makes the ends semicircles. The top at 86 matches the top of the card covers.
        const auto width = badgeFont.getStringWidthFloat (label) + 14.0f;
        const juce::Rectangle<float> badge (coverRight - width, 86.0f, width, 15.15f);
        g.setColour (fill);
        g.fillRoundedRectangle (badge, 7.575f);
        text (g, label, badgeFont, buttonInk, badge, juce::Justification::centred);
    }

    void dashedRoundRect (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour colour)
    {
        // The outline is inset by 0.75, half of the 1.5 stroke, so the dashes stay within r and
        // aren't cut by a clip at its edge. The jmax calls keep a very small r from giving a
        // negative size. Dashes are 6 long with gaps of 4.
        juce::Path shape;
        shape.addRoundedRectangle (r.getX() + 0.75f, r.getY() + 0.75f, juce::jmax (0.0f, r.getWidth() - 1.5f),
                                   juce::jmax (0.0f, r.getHeight() - 1.5f), radius);
        const float dashes[] = { 6.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, shape, dashes, 2);
        g.setColour (colour);
        g.fillPath (dashed);
    }

    // Selection outranks hover: a selected card keeps its bright, thicker border under the mouse.
    // Each border is inset by half its own thickness (0.75 for 1.5, 0.5 for 1) so that it lies
    // inside the card.
    void cardFrame (juce::Graphics& g, juce::Rectangle<float> card, bool selected, bool hovered)
    {
        g.setColour (white (0.04f));
        g.fillRoundedRectangle (card, 10.0f);
        g.setColour (white (selected ? 0.7f : hovered ? 0.2f : 0.08f));
        if (selected)
            g.drawRoundedRectangle (card.reduced (0.75f), 10.0f, 1.5f);
        else
            g.drawRoundedRectangle (card.reduced (0.5f), 10.0f, 1.0f);
    }

    // Converts a size in panel units to physical pixels, for asking coverFor for an image as sharp
    // as the display. Rounding up keeps the image from being a fraction too small: 123 by 92 at a
    // scale of 1.5 is 184.5 by 138 and becomes 185 by 138.
    juce::Point<int> pixelsOf (juce::Graphics& g, juce::Rectangle<float> r)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        return { (int) std::ceil (r.getWidth() * scale), (int) std::ceil (r.getHeight() * scale) };
    }

    // The panel's drop shadow (black 0.35, radius 50, 30 pixels down). Inside
    // the browser's bounds it shows only in the four rounded corners the
    // panel leaves bare, so only those are made, from the blurred edges of
    // the offset panel, which near a corner are the product of two blurred
    // steps. A full blur of the panel took about 110 ms. The image holds the
    // four corners, each in its quarter, in pixels of the given scale.
    juce::Image panelShadow (float scale)
    {
        // The panel's full size in pixels, needed to mirror positions from its right and bottom
        // edges, while the image itself holds just the corners. At a scale of 1.5 a corner of 14
        // units is 21 pixels, so the image is 42 by 42.
        const int w = juce::roundToInt (648.0f * scale), h = juce::roundToInt (460.0f * scale);
        const int corner = (int) std::ceil (14.0f * scale);
        juce::Image image (juce::Image::ARGB, corner * 2, corner * 2, true);
        // The blurred edge as a straight ramp: 0 at 50 units outside the edge, 0.5 on it and 1 at
        // 50 units inside. The divisor 100 is twice the shadow's radius and has to change with it.
        const auto step = [] (float inside) { return juce::jlimit (0.0f, 1.0f, 0.5f + inside / 100.0f); };
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int cy = 0; cy < 2; ++cy)
            for (int cx = 0; cx < 2; ++cx)
                for (int j = 0; j < corner; ++j)
                    for (int i = 0; i < corner; ++i)
                    {
                        // i and j count inwards from the panel's outer edges in each corner, so
                        // for the right and bottom corners the position is mirrored from the far
                        // side.
                        const int px = cx == 0 ? i : w - 1 - i, py = cy == 0 ? j : h - 1 - j;
                        // Adding 0.5 samples the middle of the pixel, and dividing by the scale
                        // goes back to panel units, in which the distances below are measured.
                        const auto x = ((float) px + 0.5f) / scale, y = ((float) py + 0.5f) / scale;
                        const auto inX = juce::jmin (x, 648.0f - x);
                        // The shadow is the panel moved down by 30, so it spans y from 30 to 490.
                        // At scale 1 the top left pixel has inX 0.5 and inY -29.5, giving steps of
                        // 0.505 and 0.205 and an alpha of about 0.036. The bottom left pixel has
                        // inY 30.5, a step of 0.805 and an alpha of about 0.142, so the shadow is
                        // stronger at the bottom.
                        const auto inY = juce::jmin (y - 30.0f, 490.0f - y);
                        const auto alpha = 0.35f * step (inX) * step (inY);
                        // The same mirroring puts the outermost pixel at the outer edge of its
                        // quarter, so paint() can copy each quarter to its corner without flipping
                        // it.
                        pixels.setPixelColour (cx * corner + (cx == 0 ? i : corner - 1 - i),
                                               cy * corner + (cy == 0 ? j : corner - 1 - j),
                                               juce::Colours::black.withAlpha (alpha));
                    }
        return image;
    }

    // The shade over the panel and the body of a dialog.
    void dialogFrame (juce::Graphics& g)
    {
    // The shade takes the panel's own size and radius. The dialog body spans x from 164 to 484,
    // which centres it across the panel, and y from 150 to 300. Both dialog painters place their
    // text and buttons with absolute numbers inside that box.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (0.0f, 0.0f, 648.0f, 460.0f, 14.0f);
    g.setColour (dialogBody);
    g.fillRoundedRectangle (164.0f, 150.0f, 320.0f, 150.0f, 12.0f);
    g.setColour (white (0.12f));
    g.drawRoundedRectangle (164.5f, 150.5f, 319.0f, 149.0f, 12.0f, 1.0f);
    }

    juce::String referencesLine (int records)
    {
        return juce::String (records) + (records == 1 ? " REFERENCE" : " REFERENCES");
    }

    juce::String recordsLine (int records)
    {
        // Zero or one record is not worth a count, so the line falls back to the band count: 1
        // gives "28 BANDS" and 3 gives "3 RECORDS".
        return records < 2 ? juce::String ("28 BANDS") : juce::String (records) + " RECORDS";
    }
}

//==============================================================================
void KitBrowser::paint (juce::Graphics& g)
{
    readStore(); // also keeps every scroll within its list
    const auto panel = juce::Rectangle<float> (0.0f, 0.0f, 648.0f, 460.0f);

    juce::Path panelShape;
    panelShape.addRoundedRectangle (panel, 14.0f);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Apart from the scale, the shadow depends on constants, so one image is kept between paints.
    // It is made again when the physical scale changes, for example when the window moves to a
    // display of another density.
    if (! shadowImage.isValid() || shadowScale != scale)
    {
        shadowScale = scale;
        shadowImage = panelShadow (scale);
    }
    // Each quarter of the image goes into a 14 by 14 corner of the panel. At a scale of 1.5 that
    // is 21 source pixels onto 21 display pixels. This has to come before the panel is filled,
    // which then leaves the shadow visible just outside the rounded corners.
    const auto half = shadowImage.getWidth() / 2;
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 2; ++cx)
            g.drawImage (shadowImage, cx == 0 ? 0 : 648 - 14, cy == 0 ? 0 : 460 - 14, 14, 14, cx * half, cy * half, half, half);

    g.setGradientFill (juce::ColourGradient::vertical (frameA, 0.0f, frameB, 460.0f));
    g.fillPath (panelShape);
    g.setColour (white (0.08f));
    g.drawHorizontalLine (1, 10.0f, 638.0f);

    text (g, "EXPANSION KITS", font (9.5f, true, 0.3f), frameInk, { 20.0f, 16.0f, 300.0f, 11.59f },
          juce::Justification::centredLeft);

    const bool closeHovered = model.hover.kind == HitKind::closeButton;
    g.setColour (white (closeHovered ? 0.14f : 0.08f));
    g.fillEllipse (606.0f, 11.0f, 26.0f, 26.0f);
    g.setColour (white (0.12f));
    g.drawEllipse (606.5f, 11.5f, 25.0f, 25.0f, 1.0f);
    g.setColour (white (0.7f));
    g.drawLine (614.0f, 19.0f, 624.0f, 29.0f, 1.5f);
    g.drawLine (624.0f, 19.0f, 614.0f, 29.0f, 1.5f);

    const auto tabFont = font (9.0f, true, 0.26f);
    const bool store = model.view == KitBrowserModel::View::store;
    // The tab widths are measured because the underline and the start of STORE follow from them:
    // STORE begins 18 after the end of INSTALLED. The text areas get 4 units more than the
    // measured width, so rounding has room before the last letter would be dropped.
    const auto installedWidth = tabFont.getStringWidthFloat ("INSTALLED");
    const auto storeWidth = tabFont.getStringWidthFloat ("STORE");
    const auto storeX = 20.0f + installedWidth + 18.0f;
    text (g, "INSTALLED", tabFont, white (store ? 0.5f : 1.0f), { 20.0f, 44.0f, installedWidth + 4.0f, 10.98f },
          juce::Justification::centredLeft);
    text (g, "STORE", tabFont, white (store ? 1.0f : 0.5f), { storeX, 44.0f, storeWidth + 4.0f, 10.98f },
          juce::Justification::centredLeft);
    g.setColour (juce::Colours::white);
    if (store)
        g.fillRect (storeX, 60.98f, storeWidth, 1.5f);
    else
        g.fillRect (20.0f, 60.98f, installedWidth, 1.5f);

    if (store)
    {
        paintStore (g);
    }
    else
    {
        paintKits (g);
        paintProfiles (g);
    }

    // From here on the order is a stacking order. The arrows lie over the cards, and the dialogs
    // come last because dialogFrame shades everything painted before it. If both pending and ask
    // were set, the ask dialog would lie on top.
    paintStripArrows (g);
    paintDropZone (g);
    if (model.pending.has_value())
        paintReplaceDialog (g);
    if (model.ask.has_value())
        paintAskDialog (g);
}

// Walks the visible columns rather than the entries. entryAtColumn turns a column into an entry
// index, and a negative result stands for the MORE KITS card. The local entry goes to
// paintMyProfilesCard, and the remaining entries are drawn here with cover, name, one line of
// detail and a button.
void KitBrowser::paintKits (juce::Graphics& g)
{
    const auto active = activeKitIndex();
    const auto current = processor.getCurrentLabels();
    const auto& entries = model.getEntries();
    const auto h = model.kitCardHeight();

    g.saveState();
    // Scrolled cards can stick out of the strip, so drawing is limited to it. In the flat layout
    // the strip runs from y 70 to 408, since paintProfiles draws nothing then. Otherwise it stops
    // at 260 to leave room for the presets.
    g.reduceClipRegion (juce::Rectangle<int> (20, 70, 608, model.flat() ? 338 : 190));

    const auto span = model.visibleKitColumns();
    for (int i = span.first; i < span.end; ++i)
    {
        const auto card = model.kitCardRect (i);
        const auto x = card.getX();

        const auto e = model.entryAtColumn (i);
        if (e < 0)
        {
            dashedRoundRect (g, card, 10.0f, white (model.hover.kind == HitKind::moreKitsCard ? 0.35f : 0.18f));
            const auto f = font (8.5f, true, 0.22f);
            // Places two lines, 16 apart, evenly about the card's middle. With a height of 178 the
            // result is 157, so the lines are centred at 157 and 173, and a card from 76 to 254
            // has its middle at 165.
            const auto middle = 76.0f + (h - 16.0f) / 2.0f;
            text (g, "MORE KITS", f, white (0.5f), { x, middle - 8.0f, 143.0f, 16.0f }, juce::Justification::centred);
            text (g, "IN THE STORE", f, white (0.5f), { x, middle + 8.0f, 143.0f, 16.0f }, juce::Justification::centred);
            continue;
        }

        if (e == model.localEntry())
        {
            paintMyProfilesCard (g, card, e, active);
            continue;
        }

        const auto& entry = entries[(size_t) e];
        const bool hovered = model.hover.kind == HitKind::kitCard && model.hover.index == e;
        cardFrame (g, card, e == model.selectedKit, hovered);

        // The cover starts at y 86 and is h - 86 tall, so its bottom edge is at y = h. That is why
        // the rows below are placed at h + 8 and h + 24. For an h of 178 the cover is 92 tall and
        // the rows sit at 186 and 202, the numbers that paintStore uses directly.
        const auto coverArea = juce::Rectangle<float> (x + 10.0f, 86.0f, 123.0f, h - 86.0f);
        // An entry without profiles has no front() to ask for, so it gets a null image and
        // drawCover paints its plain fill.
        const auto cover = entry.profiles.empty() ? juce::Image() : coverFor (entry.profiles.front(), pixelsOf (g, coverArea));
        drawCover (g, cover, coverArea, 1.0f);
        if (entry.development)
            coverBadge (g, "DEVELOPMENT KIT", font (7.5f, true, 0.2f), developmentBadge, x + 133.0f);

        fittedName (g, entry.name, font (10.5f, true, 0.08f), juce::Colours::white, { x + 10.0f, h + 8.0f, 123.0f, 13.0f });

        const auto lineFont = font (8.0f, false, 0.12f);
        const auto lineArea = juce::Rectangle<float> (x + 10.0f, h + 24.0f, 123.0f, 10.0f);
        // A kit with a single preset shows that preset's description, or its record count when
        // there is none. Other kits show how many presets they hold, and an empty one reads "0
        // PRESETS".
        if (entry.profiles.size() == 1)
        {
            const auto& only = entry.profiles.front();
            if (only.description.isNotEmpty())
                squeezedLine (g, only.description, font (9.0f, false, 0.0f), white (0.72f), { x + 10.0f, h + 22.0f, 123.0f, 12.0f });
            else
                fittedName (g, recordsLine (only.records), lineFont, white (0.5f), lineArea);
        }
        else
        {
            fittedName (g, juce::String ((int) entry.profiles.size()) + " PRESETS", lineFont, white (0.5f), lineArea);
        }

        const auto button = KitBrowserModel::buttonOf (card);
        juce::String label;
        juce::Colour ink;
        // The active kit's button is a status, not an action: it has no fill, doesn't react to
        // hover and names the current preset when the kit has more than one. The outline below is
        // drawn in both cases.
        if (e == active)
        {
            label = entry.profiles.size() == 1 ? juce::String ("ACTIVE") : "ACTIVE " + dot + current.profileName;
            ink = white (0.5f);
        }
        else
        {
            const bool buttonHovered = model.hover.kind == HitKind::kitButton && model.hover.index == e;
            g.setColour (white (buttonHovered ? 0.16f : 0.08f));
            g.fillRoundedRectangle (button, 12.0f);
            label = "USE";
            ink = juce::Colours::white;
        }
        g.setColour (white (0.14f));
        g.drawRoundedRectangle (button.reduced (0.5f), 12.0f, 1.0f);
        // Labels over 10 characters, such as ACTIVE with a preset name, get a smaller last font
        // value than USE or ACTIVE. The text area starts 18 in from the card and is 107 wide, so
        // on a 143 wide card it keeps 18 on both sides and shortened text stays clear of the
        // button's round ends.
        fittedName (g, label, font (8.5f, true, label.length() > 10 ? 0.06f : 0.22f), ink,
                    { x + 18.0f, button.getY(), 107.0f, 24.0f }, juce::Justification::centred);
    }

    g.restoreState();
}

void KitBrowser::paintProfiles (juce::Graphics& g)
{
    const auto* entry = model.selectedEntry();
    // The flat layout gives this space to the kit cards, and without a selected entry there is
    // nothing to list.
    if (model.flat() || entry == nullptr)
        return;

    fittedName (g, "PRESETS IN " + entry->name, font (8.5f, true, 0.26f), white (0.5f), { 20.0f, 266.0f, 600.0f, 10.37f });

    const auto current = processor.getCurrentLabels();
    const bool activeKit = model.selectedKit == activeKitIndex();

    g.saveState();
    g.reduceClipRegion (juce::Rectangle<int> (20, 280, 608, 126));
    const auto span = model.visibleProfileCards();
    for (int k = span.first; k < span.end; ++k)
    {
        const auto& profile = entry->profiles[(size_t) k];
        const auto card = model.profileCardRect (k);
        const auto x = card.getX();
        // Both conditions are needed. Comparing the id alone would also light up a preset of the
        // same id in a kit that is merely selected for browsing. The bright border here marks the
        // preset in use, not a selection.
        const bool isCurrent = activeKit && profile.id == current.profileId;
        const bool hovered = model.hover.kind == HitKind::profileCard && model.hover.index == k;
        cardFrame (g, card, isCurrent, hovered);

        const auto coverArea = juce::Rectangle<float> (x + 10.0f, 294.0f, 174.66667f, 56.0f);
        drawCover (g, coverFor (profile, pixelsOf (g, coverArea)), coverArea, 1.0f);
        fittedName (g, profile.name, font (10.5f, true, 0.08f), juce::Colours::white, { x + 10.0f, 358.0f, 174.66667f, 13.0f });

        if (profile.description.isNotEmpty())
        {
            squeezedLine (g, profile.description, font (9.0f, false, 0.0f), white (0.72f), { x + 10.0f, 373.0f, 175.0f, 12.0f });
        }
        else
        {
            // The band count stands alone unless a count is worth adding. Four records give "4
            // REFERENCES" after the dot when targets is set and "4 RECORDS" when it isn't. A
            // single record is mentioned just in the case with targets.
            auto line = juce::String ("28 BANDS");
            if (profile.targets != nullptr)
                line += spacedDot + referencesLine (profile.records);
            else if (profile.records >= 2)
                line += spacedDot + juce::String (profile.records) + " RECORDS";
            fittedName (g, line, font (8.0f, false, 0.12f), white (0.5f), { x + 10.0f, 374.0f, 174.66667f, 10.0f });
        }
    }
    g.restoreState();
}

// Shows one of four states, the first three returning early: loading, failed with its two buttons,
// an empty catalogue, or the cards. Code after the empty check may rely on at least one kit.
void KitBrowser::paintStore (juce::Graphics& g)
{
    const auto shows = model.getStoreShows();
    const auto small = font (8.5f, true, 0.22f);

    if (shows == KitBrowserModel::StoreShows::loading)
    {
        text (g, loadingText, small, white (0.5f), { 0.0f, 220.0f, 648.0f, 12.0f }, juce::Justification::centred);
        return;
    }

    if (shows == KitBrowserModel::StoreShows::failed)
    {
        text (g, "The store needs an internet connection", font (14.0f, true, -0.01f), juce::Colours::white,
              { 0.0f, 196.0f, 648.0f, 20.0f }, juce::Justification::centred);
        const auto button = KitBrowserModel::websiteButtonRect();
        g.setColour (model.hover.kind == HitKind::websiteButton ? lightButtonHover : juce::Colours::white);
        g.fillRoundedRectangle (button, 16.0f);
        text (g, "VISIT THE WEBSITE", font (9.0f, true, 0.24f), buttonInk, button, juce::Justification::centred);

        const auto retry = KitBrowserModel::retryButtonRect();
        if (model.hover.kind == HitKind::retryButton)
        {
            g.setColour (white (0.08f));
            g.fillRoundedRectangle (retry, 16.0f);
        }
        g.setColour (white (0.3f));
        g.drawRoundedRectangle (retry.reduced (0.5f), 15.5f, 1.0f);
        text (g, "TRY AGAIN", font (9.0f, true, 0.24f), juce::Colours::white, retry, juce::Justification::centred);
        return;
    }

    const auto kits = catalogue->getKits();
    if (kits.empty())
    {
        text (g, "NO KITS IN THE STORE YET", small, white (0.5f), { 0.0f, 220.0f, 648.0f, 12.0f }, juce::Justification::centred);
        return;
    }

    g.saveState();
    g.reduceClipRegion (juce::Rectangle<int> (20, 70, 608, 190));
    const auto span = model.visibleStoreCards();
    // The span comes from the model and the list from the catalogue, so the second condition
    // guards the index should the model count more cards than this list holds.
    for (int i = span.first; i < span.end && i < (int) kits.size(); ++i)
    {
        const auto& kit = kits[(size_t) i];
        const auto card = model.storeCardRect (i);
        const auto x = card.getX();
        cardFrame (g, card, i == model.storeSelected, model.hover.kind == HitKind::storeCard && model.hover.index == i);
        drawCover (g, catalogue->getImage (kit.cover), { x + 10.0f, 86.0f, 123.0f, 92.0f }, 1.0f);

        if (kit.isNew)
            coverBadge (g, "NEW", font (7.5f, true, 0.2f), newBadge, x + 133.0f);

        fittedName (g, kit.name, font (10.5f, true, 0.08f), juce::Colours::white, { x + 10.0f, 186.0f, 123.0f, 13.0f });
        fittedName (g, kit.meta, font (8.0f, false, 0.12f), white (0.5f), { x + 10.0f, 202.0f, 123.0f, 10.0f });

        const juce::Rectangle<float> button (x + 10.0f, 220.0f, 123.0f, 24.0f);
        // An installed kit gets an outlined label that doesn't react to hover. The filled GET
        // button shows the price after a dot, or the bare word when the price is empty.
        if (isInstalled (kit.id))
        {
            g.setColour (white (0.14f));
            g.drawRoundedRectangle (button.reduced (0.5f), 12.0f, 1.0f);
            fittedName (g, "INSTALLED", small, white (0.5f), button, juce::Justification::centred);
        }
        else
        {
            const bool hovered = model.hover.kind == HitKind::storeGetButton && model.hover.index == i;
            g.setColour (hovered ? lightButtonHover : juce::Colours::white);
            g.fillRoundedRectangle (button, 12.0f);
            fittedName (g, kit.price.isNotEmpty() ? "GET" + spacedDot + kit.price : juce::String ("GET"), small, buttonInk,
                        button, juce::Justification::centred);
        }
    }
    g.restoreState();

    // A selection beyond the end of the list falls back to the nearest kit. The upper bound is
    // valid because an empty list has returned above.
    const auto& selected = kits[(size_t) juce::jlimit (0, (int) kits.size() - 1, model.storeSelected)];
    if (selected.profiles.empty())
        return;

    fittedName (g, "PRESETS IN " + selected.name, font (8.5f, true, 0.26f), white (0.5f), { 20.0f, 266.0f, 600.0f, 10.37f });
    // Shows at most three presets, with no scrolling. Three cards of 194.66667 take 584 of the
    // strip's 608 units, which leaves 24 for the two gaps between them.
    for (int u = 0; u < juce::jmin (3, (int) selected.profiles.size()); ++u)
    {
        const auto& profile = selected.profiles[(size_t) u];
        const auto x = 20.0f + KitBrowserModel::profilePitch * (float) u;
        g.setColour (white (0.04f));
        g.fillRoundedRectangle (x, 284.0f, 194.66667f, 118.0f, 10.0f);
        g.setColour (white (0.08f));
        g.drawRoundedRectangle (x + 0.5f, 284.5f, 193.66667f, 117.0f, 10.0f, 1.0f);
        drawCover (g, catalogue->getImage (profile.cover), { x + 10.0f, 294.0f, 174.66667f, 56.0f }, 1.0f);
        fittedName (g, profile.name, font (10.5f, true, 0.08f), juce::Colours::white, { x + 10.0f, 358.0f, 174.66667f, 13.0f });
        fittedName (g, profile.meta, font (8.0f, false, 0.12f), white (0.5f), { x + 10.0f, 374.0f, 174.66667f, 10.0f });
    }
}

// A dark disc with a chevron at each end of a strip that holds more cards
// than it shows.
void KitBrowser::paintStripArrows (juce::Graphics& g)
{
    using Strip = KitBrowserModel::Strip;
    for (const auto strip : { Strip::kits, Strip::profiles, Strip::store })
        for (const bool after : { false, true })
        {
            if (! model.hasMore (strip, after))
                continue;
            const auto disc = model.arrowRect (strip, after);
            // For arrows, hover.kind gives the direction and hover.index the strip as an integer.
            // Both must match, or arrows at the same end of two strips would light up together.
            const bool hovered = model.hover.kind == (after ? HitKind::stripOn : HitKind::stripBack)
                                 && model.hover.index == (int) strip;
            g.setColour (juce::Colour (0xFF18181A).withAlpha (hovered ? 1.0f : 0.9f));
            g.fillEllipse (disc);
            g.setColour (white (hovered ? 0.4f : 0.22f));
            g.drawEllipse (disc.reduced (0.5f), 1.0f);

            const auto c = disc.getCentre();
            // d mirrors one shape for both directions: at 1 the tip is 2 units right of the centre
            // and the arms start 2 units left of it, and at -1 the two are swapped.
            const auto d = after ? 1.0f : -1.0f;
            juce::Path chevron;
            chevron.startNewSubPath (c.x - 2.0f * d, c.y - 4.0f);
            chevron.lineTo (c.x + 2.0f * d, c.y);
            chevron.lineTo (c.x - 2.0f * d, c.y + 4.0f);
            g.setColour (juce::Colours::white);
            g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
}

void KitBrowser::paintDropZone (juce::Graphics& g)
{
    const juce::Rectangle<float> zone (20.0f, 412.0f, 608.0f, 34.0f);
    // The zone doesn't react to the mouse while the replace dialog is open. A drag over the zone
    // outranks plain hover in the alpha below.
    const bool hovered = model.hover.kind == HitKind::dropZone && ! model.pending.has_value();
    const auto alpha = model.dragHover ? 0.6f : hovered ? 0.4f : 0.18f;
    dashedRoundRect (g, zone, 9.0f, white (alpha));
    if (model.dragHover || hovered)
    {
        g.setColour (white (model.dragHover ? 0.05f : 0.03f));
        g.fillRoundedRectangle (zone, 9.0f);
    }

    // A message takes the place of the prompt, but a drag over the zone brings the prompt back for
    // as long as it lasts, without clearing the message.
    const bool prompt = model.message.isEmpty() || model.dragHover;
    const auto colour = prompt ? white (hovered || model.dragHover ? 1.0f : 0.5f)
                               : model.messageIsError ? errorInk : juce::Colours::white;
    const auto line = prompt ? juce::String ("DROP A .VKIT FILE HERE, OR CLICK TO CHOOSE ONE") : model.message;
    const auto f = font (8.5f, true, 0.22f);
    text (g, fitText (line, f, zone.getWidth() - 16.0f), f, colour, zone, juce::Justification::centred);
}

void KitBrowser::paintReplaceDialog (juce::Graphics& g)
{
    // Needs model.pending to hold a value, which paint() checks before calling.
    const auto& pending = *model.pending;
    dialogFrame (g);

    const auto title = font (13.0f, true, -0.01f);
    // The tail is measured first and the kit name gets what is left of 300 units, so a long name
    // is shortened while the version stays readable. If the tail takes 190, the name has 110.
    const auto tail = " " + pending.outcome.previousVersion + " is already installed";
    const auto name = fitText (pending.outcome.kitName, title, 300.0f - title.getStringWidthFloat (tail));
    text (g, name + tail, title, juce::Colours::white, { 164.0f, 178.0f, 320.0f, 18.0f }, juce::Justification::centred);
    text (g, "REPLACE IT WITH VERSION " + pending.outcome.version + "?", font (8.5f, true, 0.22f), white (0.5f),
          { 164.0f, 206.0f, 320.0f, 12.0f }, juce::Justification::centred);

    const auto buttonFont = font (9.0f, true, 0.24f);
    // The two buttons are 110 wide with 16 between them, from 206 to 442, which centres the pair
    // at 324, the middle of the panel. paintAskDialog uses the same places.
    g.setColour (white (0.3f));
    g.drawRoundedRectangle (206.5f, 250.5f, 109.0f, 29.0f, 15.0f, 1.0f);
    text (g, "CANCEL", buttonFont, juce::Colours::white, { 206.0f, 250.0f, 110.0f, 30.0f }, juce::Justification::centred);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (332.0f, 250.0f, 110.0f, 30.0f, 15.0f);
    text (g, "REPLACE", buttonFont, buttonInk, { 332.0f, 250.0f, 110.0f, 30.0f }, juce::Justification::centred);
}

//==============================================================================
// The My profiles card: a kit card whose cover shows its profile's target
// curve (or, while it has none, where to drop reference tracks), whose button
// adds tracks or shows a make's progress, and whose menu renames and deletes.
void KitBrowser::paintMyProfilesCard (juce::Graphics& g, juce::Rectangle<float> card, int e, int active)
{
    const auto& entry = model.getEntries()[(size_t) e];
    const auto x = card.getX();
    const auto h = card.getHeight();
    const auto current = processor.getCurrentLabels();
    const bool isActive = e == active;
    const bool dropping = model.referenceDragHover;

    cardFrame (g, card, e == model.selectedKit, model.hover.kind == HitKind::kitCard && model.hover.index == e);
    if (dropping)
    {
        g.setColour (white (0.05f));
        g.fillRoundedRectangle (card, 10.0f);
        dashedRoundRect (g, card, 10.0f, white (0.6f));
    }

    const juce::Rectangle<float> coverArea (x + 10.0f, 86.0f, 123.0f, h - 86.0f);
    const auto small = font (8.5f, true, 0.22f);
    if (! entry.profiles.empty())
    {
        // The cover shows the first profile unless this kit is active and one of its profiles is
        // the current one, in which case that profile's curve is shown.
        const auto* shown = &entry.profiles.front();
        for (const auto& p : entry.profiles)
            if (isActive && p.id == current.profileId)
                shown = &p;
        drawCover (g, coverFor (*shown, pixelsOf (g, coverArea)), coverArea, 1.0f);

        const auto menu = KitBrowserModel::menuButtonOf (card);
        g.setColour (juce::Colours::black.withAlpha (model.hover.kind == HitKind::myProfilesMenu ? 0.7f : 0.45f));
        g.fillEllipse (menu);
        g.setColour (white (0.9f));
        for (int d = -1; d <= 1; ++d)
            g.fillEllipse (menu.getCentreX() + 5.0f * (float) d - 1.3f, menu.getCentreY() - 1.3f, 2.6f, 2.6f);
    }
    else
    {
        g.setColour (white (0.03f));
        g.fillRoundedRectangle (coverArea, 7.0f);
        dashedRoundRect (g, coverArea, 7.0f, white (dropping ? 0.6f : 0.18f));
        const auto middle = coverArea.getCentreY();
        g.setColour (white (0.5f));
        // Two bars form a plus sign. Both are centred 22 above the middle of the cover: the flat
        // one from -22.75 to -21.25 and the upright one from -29 to -15.
        g.fillRect (coverArea.getCentreX() - 7.0f, middle - 22.75f, 14.0f, 1.5f);
        g.fillRect (coverArea.getCentreX() - 0.75f, middle - 29.0f, 1.5f, 14.0f);
        text (g, "DROP TRACKS", small, white (0.5f), { x, middle - 6.0f, 143.0f, 16.0f }, juce::Justification::centred);
        text (g, "TO MATCH TO", small, white (0.5f), { x, middle + 8.0f, 143.0f, 16.0f }, juce::Justification::centred);
    }

    fittedName (g, entry.name, font (10.5f, true, 0.08f), juce::Colours::white, { x + 10.0f, h + 8.0f, 123.0f, 13.0f });

    const auto lineFont = font (8.0f, false, 0.12f);
    const juce::Rectangle<float> lineArea (x + 10.0f, h + 24.0f, 123.0f, 10.0f);
    // The order sets what the line says when several cases hold: a running make hides the active
    // profile's name, and that hides the counts.
    if (model.making.has_value())
        fittedName (g, model.making->names[model.making->reference], lineFont, white (0.5f), lineArea);
    else if (isActive)
        fittedName (g, "ACTIVE " + dot + current.profileName, lineFont, white (0.72f), lineArea);
    else if (entry.profiles.empty())
        fittedName (g, "YOUR OWN REFERENCES", lineFont, white (0.5f), lineArea);
    else if (entry.profiles.size() == 1)
        fittedName (g, referencesLine (entry.profiles.front().records), lineFont, white (0.5f), lineArea);
    else
        fittedName (g, juce::String ((int) entry.profiles.size()) + " PROFILES", lineFont, white (0.5f), lineArea);

    const auto button = KitBrowserModel::buttonOf (card);
    juce::String label ("ADD TRACKS");
    if (model.making.has_value())
    {
        const auto& making = *model.making;
        g.saveState();
        juce::Path shape;
        shape.addRoundedRectangle (button, 12.0f);
        g.reduceClipRegion (shape);
        g.setColour (white (0.16f));
        // The progress fill is a plain rectangle cut by the button's rounded clip, so its left end
        // follows the button's shape even when narrow. An overall of 0.25 fills the left quarter,
        // and the limit keeps the fill within the button.
        g.fillRect (button.withWidth (button.getWidth() * juce::jlimit (0.0f, 1.0f, making.overall)));
        g.restoreState();
        // reference counts from zero, so 2 of 5 reads "ANALYSING 3 OF 5". The jmin keeps the
        // number from passing the count.
        label = "ANALYSING " + juce::String (juce::jmin (making.reference + 1, making.count)) + " OF " + juce::String (making.count);
    }
    else
    {
        g.setColour (white (model.hover.kind == HitKind::myProfilesButton ? 0.16f : 0.08f));
        g.fillRoundedRectangle (button, 12.0f);
    }
    g.setColour (white (0.14f));
    g.drawRoundedRectangle (button.reduced (0.5f), 12.0f, 1.0f);
    fittedName (g, label, font (8.5f, true, label.length() > 10 ? 0.06f : 0.22f), juce::Colours::white,
                { x + 18.0f, button.getY(), 107.0f, 24.0f }, juce::Justification::centred);
}

void KitBrowser::paintAskDialog (juce::Graphics& g)
{
    const auto& ask = *model.ask;
    const bool rename = ask.kind == KitBrowserModel::Ask::Kind::rename;
    dialogFrame (g);

    const auto title = font (13.0f, true, -0.01f);
    if (rename)
    {
        text (g, "Rename this profile", title, juce::Colours::white, { 164.0f, 170.0f, 320.0f, 18.0f }, juce::Justification::centred);
        // This is just the frame of the name field. The text editor that askRename places at the
        // same 188, 202, 272 by 28 has a transparent background and outline, so the two have to
        // move together.
        g.setColour (white (0.06f));
        g.fillRoundedRectangle (188.0f, 202.0f, 272.0f, 28.0f, 6.0f);
        g.setColour (white (0.2f));
        g.drawRoundedRectangle (188.5f, 202.5f, 271.0f, 27.0f, 6.0f, 1.0f);
    }
    else
    {
        // The fixed words are measured together, so that "Delete ", the shortened name and "?" fit
        // in 300 units of the 320 wide dialog.
        const auto name = fitText (ask.profileName, title, 300.0f - title.getStringWidthFloat ("Delete ?"));
        text (g, "Delete " + name + "?", title, juce::Colours::white, { 164.0f, 178.0f, 320.0f, 18.0f }, juce::Justification::centred);
        text (g, "ITS FILE IS REMOVED FROM MY PROFILES", font (8.5f, true, 0.22f), white (0.5f), { 164.0f, 206.0f, 320.0f, 12.0f },
              juce::Justification::centred);
    }

    const auto buttonFont = font (9.0f, true, 0.24f);
    g.setColour (white (model.hover.kind == HitKind::cancelAsk ? 0.5f : 0.3f));
    g.drawRoundedRectangle (206.5f, 250.5f, 109.0f, 29.0f, 15.0f, 1.0f);
    text (g, "CANCEL", buttonFont, juce::Colours::white, { 206.0f, 250.0f, 110.0f, 30.0f }, juce::Justification::centred);
    g.setColour (model.hover.kind == HitKind::confirmAsk ? lightButtonHover : juce::Colours::white);
    g.fillRoundedRectangle (332.0f, 250.0f, 110.0f, 30.0f, 15.0f);
    text (g, rename ? "RENAME" : "DELETE", buttonFont, buttonInk, { 332.0f, 250.0f, 110.0f, 30.0f }, juce::Justification::centred);
}
