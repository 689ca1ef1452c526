/*
 * Turns the library's kits into a list of entries, lays them out as cards at fixed coordinates and
 * maps a point back to the card or button under it. Once My profiles is listed, its column is one
 * more than its entry index, so entryAtColumn and columnOfEntry convert between the two.
 * Rectangles, visible spans and hit test read the same scroll positions and therefore agree.
 * Whatever changes a list, a selection or a scroll goes through clampScrolls, because the spans
 * don't check their first index. installFinished selects by id among the current entries, so
 * setEntries must have run with the new kits before it.
 */
#include "browser/KitBrowserModel.h"

#include "kits/MyProfiles.h"

#include <cmath>

namespace
{
    // The high edge is excluded, so neighbouring areas never both claim a point: x = 106 belongs
    // to the store tab, not to the kits tab.
    bool inside (float v, float low, float high) { return v >= low && v < high; }

    // Despite its name, count is the largest value allowed, not a number of items. A negative one,
    // from a list shorter than its strip, gives 0.
    int clampIndex (int value, int count) { return juce::jlimit (0, juce::jmax (0, count), value); }
}

//==============================================================================
KitBrowserModel::Entry KitBrowserModel::builtInEntry (const KitLibrary::ProfileLabels& labels)
{
    Entry entry;
    entry.id = labels.kitId;
    entry.name = labels.kitName;
    entry.version = labels.kitVersion;
    entry.builtIn = true;
    // Positional, so the values must follow the order of Profile's fields. The empty file means
    // there is no cover art, and the last value leaves targets null.
    entry.profiles.push_back ({ labels.profileId, labels.profileName, labels.records, {}, "Full lows, a focused middle", {} });
    return entry;
}

// Keeps the library's order. An installed kit with the built-in kit's id stands in for it and
// isn't marked builtIn; otherwise the built-in entry goes first, so the result is never empty.
std::vector<KitBrowserModel::Entry> KitBrowserModel::entriesFor (const std::vector<KitLibrary::Kit>& kits,
                                                                 const KitLibrary::ProfileLabels& builtInLabels)
{
    std::vector<Entry> result;
    bool builtInInstalled = false;
    for (const auto& kit : kits)
    {
        if (kit.id == MyProfiles::kitId)
            continue; // its card comes last, after MORE KITS (myProfilesEntry)
        Entry entry { kit.id, kit.name, kit.version, false, {} };
        entry.development = kit.trust == KitSignature::Trust::development;
        for (const auto& p : kit.profiles)
            entry.profiles.push_back ({ p.id, p.name, p.records, p.artFile, p.description, {} });
        result.push_back (std::move (entry));
        // Compares kit.id rather than entry.id, as entry has just been moved from.
        builtInInstalled = builtInInstalled || kit.id == builtInLabels.kitId;
    }

    if (! builtInInstalled)
        result.insert (result.begin(), builtInEntry (builtInLabels));
    return result;
}

// Returns an entry even when the library has no such kit; its profiles are then empty.
// localEntry() looks only at the back of the list, so this entry must be added last.
KitBrowserModel::Entry KitBrowserModel::myProfilesEntry (const std::vector<KitLibrary::Kit>& kits)
{
    Entry entry;
    entry.id = MyProfiles::kitId;
    entry.name = MyProfiles::kitName;
    entry.local = true;
    for (const auto& kit : kits)
        if (kit.id == MyProfiles::kitId)
            for (const auto& p : kit.profiles)
                entry.profiles.push_back ({ p.id, p.name, p.records, {}, {}, p.targets });
    return entry;
}

// With three kits and My profiles, columns 0 to 2 are entries 0 to 2, column 3 is MORE KITS (-1)
// and column 4 is entry 3.
int KitBrowserModel::entryAtColumn (int column) const
{
    const auto more = moreKitsColumn();
    if (column < more)
        return column;
    if (column == more + 1 && localEntry() >= 0)
        return localEntry();
    return -1;
}

// The inverse of entryAtColumn for a valid entry index; no entry maps to the MORE KITS column.
int KitBrowserModel::columnOfEntry (int entry) const
{
    return entry == localEntry() ? moreKitsColumn() + 1 : entry;
}

// The selection is kept by index, not by id, so after a reordering it can point at a different kit
// until selectKitWithId is called.
void KitBrowserModel::setEntries (std::vector<Entry> newEntries)
{
    entries = std::move (newEntries);
    clampScrolls();
}

void KitBrowserModel::setStore (StoreShows shows, int kitCount)
{
    storeShows = shows;
    storeKitCount = juce::jmax (0, kitCount);
    clampScrolls();
}

//==============================================================================
bool KitBrowserModel::flat() const
{
    // One entry with two or more profiles, My profiles included, is enough to bring in the profile
    // row and shorten all the kit cards from 326 to 178.
    for (const auto& e : entries)
        if (e.profiles.size() > 1)
            return false;
    return true;
}

juce::Rectangle<float> KitBrowserModel::kitCardRect (int column) const
{
    // Takes a column, not an entry index. With kitScroll at 2, column 5 starts at 20 + 155 * 3 =
    // 485; columns scrolled off get an x outside the strip, so callers go through
    // visibleKitColumns.
    return { 20.0f + kitPitch * (float) (column - kitScroll), 76.0f, 143.0f, kitCardHeight() };
}

juce::Rectangle<float> KitBrowserModel::storeCardRect (int index) const
{
    return { 20.0f + kitPitch * (float) (index - storeScroll), 76.0f, 143.0f, 178.0f };
}

juce::Rectangle<float> KitBrowserModel::profileCardRect (int index) const
{
    // Three cards of 194.67 with gaps of 12 fill x from 20 to 628, the same width as four kit
    // cards.
    return { 20.0f + profilePitch * (float) (index - profileScroll), 284.0f, 194.66667f, 118.0f };
}

juce::Rectangle<float> KitBrowserModel::buttonOf (juce::Rectangle<float> card)
{
    // Measured from the card's bottom, so the button follows when the flat layout makes the card
    // taller.
    return { card.getX() + 10.0f, card.getBottom() - 34.0f, 123.0f, 24.0f };
}

juce::Rectangle<float> KitBrowserModel::menuButtonOf (juce::Rectangle<float> card)
{
    // Here y is fixed, since a kit card's top is at 76 in both layouts.
    return { card.getX() + 107.0f, 92.0f, 20.0f, 20.0f };
}

KitBrowserModel::Span KitBrowserModel::visibleKitColumns() const
{
    return { kitScroll, juce::jmin (kitScroll + visibleKitColumnCount, kitColumns()) };
}

KitBrowserModel::Span KitBrowserModel::visibleStoreCards() const
{
    return { storeScroll, juce::jmin (storeScroll + visibleStoreCardCount, storeKitCount) };
}

KitBrowserModel::Span KitBrowserModel::visibleProfileCards() const
{
    const auto* entry = selectedEntry();
    if (entry == nullptr)
        return { 0, 0 };
    return { profileScroll, juce::jmin (profileScroll + visibleProfileCardCount, (int) entry->profiles.size()) };
}

//==============================================================================
KitBrowserModel::Hit KitBrowserModel::hitAt (juce::Point<float> p) const
{
    // The order of the tests is the order of precedence: dialog, close button, arrows, drop zone,
    // tabs, then the cards of the current view. Something drawn over something else has to be
    // tested first.
    const auto x = p.x, y = p.y;

    // A dialog takes every click but its two buttons'.
    if (ask.has_value() || pending.has_value())
    {
        const bool onCancel = inside (x, 206, 316) && inside (y, 250, 280);
        const bool onConfirm = inside (x, 332, 442) && inside (y, 250, 280);
        if (! onCancel && ! onConfirm)
            return {};
        // Both dialogs have their buttons in the same place, so if both are set the rename or
        // delete dialog takes the click.
        if (ask.has_value())
            return { onCancel ? HitKind::cancelAsk : HitKind::confirmAsk, -1 };
        return { onCancel ? HitKind::cancelReplace : HitKind::confirmReplace, -1 };
    }

    if (inside (x, 606, 632) && inside (y, 11, 37))
        return { HitKind::closeButton, -1 };

    // The arrows lie over the ends of their strips' cards.
    for (const auto strip : { Strip::kits, Strip::profiles, Strip::store })
        for (const bool after : { false, true })
            if (hasMore (strip, after) && arrowRect (strip, after).contains (p))
                return { after ? HitKind::stripOn : HitKind::stripBack, (int) strip };

    if (inside (x, 20, 628) && inside (y, 412, 446))
        return { HitKind::dropZone, -1 };
    if (inside (y, 38, 64))
    {
        if (inside (x, 14, 106))
            return { HitKind::kitsTab, -1 };
        if (inside (x, 106, 176))
            return { HitKind::storeTab, -1 };
    }

    if (view == View::store)
    {
        if (storeShows == StoreShows::ready && inside (y, 76, 254))
        {
            const auto span = visibleStoreCards();
            for (int i = span.first; i < span.end; ++i)
            {
                const auto card = storeCardRect (i);
                if (! inside (x, card.getX(), card.getRight()))
                    continue;
                // The same area buttonOf gives for a store card: its bottom is at 254, so the
                // button runs from 220 to 244.
                const bool onButton = inside (x, card.getX() + 10.0f, card.getX() + 133.0f) && inside (y, 220, 244);
                return { onButton ? HitKind::storeGetButton : HitKind::storeCard, i };
            }
        }
        else if (storeShows == StoreShows::failed)
        {
            if (websiteButtonRect().contains (p))
                return { HitKind::websiteButton, -1 };
            if (retryButtonRect().contains (p))
                return { HitKind::retryButton, -1 };
        }
        // Ends the store view here, as the kit cards cover the same area and would otherwise be
        // hit through it.
        return {};
    }

    const auto columns = visibleKitColumns();
    for (int c = columns.first; c < columns.end; ++c)
    {
        const auto card = kitCardRect (c);
        if (! (inside (x, card.getX(), card.getRight()) && inside (y, card.getY(), card.getBottom())))
            continue;
        // From here on the hit carries the entry index, not the column, so callers can use it
        // directly on getEntries().
        const auto e = entryAtColumn (c);
        if (e < 0)
            return { HitKind::moreKitsCard, -1 };
        const auto button = buttonOf (card);
        const bool onButton = inside (x, button.getX(), button.getRight()) && inside (y, button.getY(), button.getBottom());
        if (e == localEntry())
        {
            const auto menu = menuButtonOf (card);
            // The menu button lies on the card, so it is tested before the card. Without profiles
            // there is nothing to rename or delete, and the spot counts as part of the card.
            if (! entries[(size_t) e].profiles.empty() && menu.contains (x, y))
                return { HitKind::myProfilesMenu, e };
            return { onButton ? HitKind::myProfilesButton : HitKind::kitCard, e };
        }
        return { onButton ? HitKind::kitButton : HitKind::kitCard, e };
    }

    // In the flat layout there is no profile row; the kit cards reach down to 402 instead.
    if (! flat() && hasSelectedKit() && inside (y, 284, 402))
    {
        const auto span = visibleProfileCards();
        for (int k = span.first; k < span.end; ++k)
        {
            const auto left = 20.0f + profilePitch * (float) (k - profileScroll);
            if (inside (x, left, left + 194.66667f))
                return { HitKind::profileCard, k };
        }
    }

    return {};
}

//==============================================================================
void KitBrowserModel::selectKit (int index)
{
    // An index out of range is allowed; clampScrolls moves it to the nearest entry.
    selectedKit = index;
    profileScroll = 0;
    clampScrolls();
}

void KitBrowserModel::selectKitWithId (const juce::String& id)
{
    // Searches from the back, so the last duplicate wins. An unknown id leaves the selection and
    // scrolls as they were.
    for (int i = (int) entries.size(); --i >= 0;)
        if (entries[(size_t) i].id == id)
        {
            selectKit (i);
            return;
        }
}

void KitBrowserModel::selectStoreKit (int index)
{
    storeSelected = index;
    clampScrolls();
}

bool KitBrowserModel::wheel (float deltaX, float deltaY, float mouseY)
{
    // The vertical delta wins a tie. Only the sign of the chosen one matters later: any size of
    // movement is one card, and a negative delta moves on towards the end.
    const auto delta = std::abs (deltaX) > std::abs (deltaY) ? deltaX : deltaY;
    if (std::abs (delta) < 0.000001f)
        return false;

    const int step = delta < 0.0f ? 1 : -1;
    int* scroll = nullptr;
    if (view == View::store)
        scroll = &storeScroll;
    else if (mouseY < 260.0f)
        scroll = &kitScroll;
    else if (hasSelectedKit())
        scroll = &profileScroll;
    if (scroll == nullptr)
        return false;

    const auto before = *scroll;
    *scroll += step;
    clampScrolls();
    // Compared after clamping, so a step against either end of the strip reports false.
    return *scroll != before;
}

bool KitBrowserModel::hasMore (Strip strip, bool after) const
{
    // The kits and profiles strips exist only in the kits view and the store strip only in the
    // store view; the two comparisons differ when strip and view don't match.
    if (pending.has_value() || (view == View::store) != (strip == Strip::store))
        return false;

    Span span;
    int count = 0;
    switch (strip)
    {
        case Strip::kits: span = visibleKitColumns(); count = kitColumns(); break;
        case Strip::profiles:
            if (flat() || ! hasSelectedKit())
                return false;
            span = visibleProfileCards();
            count = (int) selectedEntry()->profiles.size();
            break;
        case Strip::store:
            if (storeShows != StoreShows::ready)
                return false;
            span = visibleStoreCards();
            count = storeKitCount;
            break;
    }
    // With six kit columns and kitScroll at 1 the span is 1 to 5, so both arrows show; at 2 it is
    // 2 to 6 and only the one at the start remains.
    return after ? span.end < count : span.first > 0;
}

juce::Rectangle<float> KitBrowserModel::arrowRect (Strip strip, bool after) const
{
    // The centre is halfway down the strip's cards: 284 + 59 for profiles, 76 + 89 for the store.
    // For kits it depends on the layout, 165 or 239.
    const auto centreY = strip == Strip::profiles ? 343.0f : strip == Strip::kits ? 76.0f + kitCardHeight() * 0.5f : 165.0f;
    return juce::Rectangle<float> (24.0f, 24.0f).withCentre ({ after ? 628.0f : 20.0f, centreY });
}

void KitBrowserModel::scroll (Strip strip, int cards)
{
    // A negative number of cards moves back towards the start, and a move past either end stops
    // there.
    auto& position = strip == Strip::kits ? kitScroll : strip == Strip::profiles ? profileScroll : storeScroll;
    position += cards;
    clampScrolls();
}

void KitBrowserModel::showSelected (int profileIndex)
{
    clampScrolls();
    if (selectedKit < kitScroll)
        kitScroll = selectedKit;
    else if (selectedKit >= kitScroll + visibleKitColumnCount)
        kitScroll = selectedKit - visibleKitColumnCount + 1;
    // Scrolls no further than needed: profile 4 with profileScroll at 0 gives 4 - 3 + 1 = 2, which
    // shows profiles 2 to 4. A negative index leaves the profile strip alone.
    if (profileIndex >= 0)
    {
        if (profileIndex < profileScroll)
            profileScroll = profileIndex;
        else if (profileIndex >= profileScroll + visibleProfileCardCount)
            profileScroll = profileIndex - visibleProfileCardCount + 1;
    }
    clampScrolls();
}

void KitBrowserModel::clampScrolls()
{
    // Must come first, because selectedEntry() below uses it to find the profile count. It ends at
    // 0 for an empty list too, so 0 doesn't prove that a kit exists; hasSelectedKit() does.
    selectedKit = juce::jlimit (0, juce::jmax (0, (int) entries.size() - 1), selectedKit);
    // This is kitColumns() - visibleKitColumnCount, or size + 1 - 4: the extra column is MORE
    // KITS. Five entries make six columns, so the last scroll position is 2.
    kitScroll = clampIndex (kitScroll, (int) entries.size() - 3);
    storeScroll = clampIndex (storeScroll, storeKitCount - visibleStoreCardCount);
    storeSelected = clampIndex (storeSelected, storeKitCount - 1);
    const auto* entry = selectedEntry();
    profileScroll = clampIndex (profileScroll, entry != nullptr ? (int) entry->profiles.size() - visibleProfileCardCount : 0);
}

//==============================================================================
void KitBrowserModel::showMessage (const juce::String& text, bool isError)
{
    message = text.toUpperCase();
    messageIsError = isError;
}

void KitBrowserModel::clearMessage()
{
    message.clear();
    messageIsError = false;
}

void KitBrowserModel::installFinished (const juce::File& file, const KitLibrary::InstallOutcome& outcome, bool listed)
{
    // Cleared for every outcome, including one that now waits for the user's answer.
    installing = false;
    switch (outcome.status)
    {
        case KitLibrary::InstallOutcome::Status::installed:
        case KitLibrary::InstallOutcome::Status::updated:
            view = View::kits;
            if (listed)
            {
                selectKitWithId (outcome.kitId);
                showMessage (outcome.message, false);
            }
            else
            {
                // Copied into place, but the rescan refused the folder: the
                // kit cannot be used, so it is not reported as installed.
                showMessage (outcome.kitName + " didn't pass its check and can't be used", true);
            }
            break;
        case KitLibrary::InstallOutcome::Status::alreadyInstalled:
            // Holds on to the file and outcome until the dialog is answered. While pending is set,
            // hitAt reports only that dialog's buttons, unless ask is set too.
            pending = Pending { file, outcome };
            clearMessage();
            break;
        default:
            // Other outcomes only report their text as an error; the view and the selection stay
            // as they are.
            showMessage (outcome.message, true);
            break;
    }
}
