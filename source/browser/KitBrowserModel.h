#pragma once

#include "kits/KitLibrary.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

// What the kit browser shows and where, without any drawing: the kit columns
// and their profiles, the selection, the three scroll positions, the message
// line and a replacement waiting for the user's answer. The browser component
// feeds it the library's kits and the store's state and asks it what lies
// under the mouse. Every scroll is kept within its list, whatever changed.
class KitBrowserModel
{
public:
    struct Profile
    {
        juce::String id, name;
        int records = 0;
        juce::File art; // the profile's cover, or an empty file
        juce::String description;
        std::shared_ptr<const ProfileData> targets; // a profile of My profiles, drawn from these
    };

    struct Entry
    {
        juce::String id, name, version;
        bool builtIn = false;
        std::vector<Profile> profiles;
        bool development = false; // signed with the development key; the card says so
        bool local = false; // My profiles: always the last entry, shown after MORE KITS
    };

    struct Pending
    {
        juce::File file;
        KitLibrary::InstallOutcome outcome;
    };

    enum class View
    {
        kits,
        store
    };

    enum class HitKind
    {
        nothing,
        closeButton,
        kitsTab,
        storeTab,
        kitCard,
        kitButton,
        moreKitsCard,
        profileCard,
        cancelReplace,
        confirmReplace,
        storeCard,
        storeGetButton,
        websiteButton,
        dropZone,
        stripBack, // an arrow at a strip's start or end; the index is the Strip
        stripOn,
        retryButton, // the offline store's way to try again
        myProfilesButton, // "ADD TRACKS" on the My profiles card
        myProfilesMenu,   // its menu of profiles to rename or delete
        cancelAsk,        // the rename or delete dialog's buttons
        confirmAsk
    };

    // The three rows of cards that can hold more than they show.
    enum class Strip
    {
        kits,
        profiles,
        store
    };

    struct Hit
    {
        HitKind kind = HitKind::nothing;
        int index = -1;

        bool operator== (const Hit& other) const { return kind == other.kind && index == other.index; }
        bool operator!= (const Hit& other) const { return ! operator== (other); }
    };

    // A visible part of a list: first to end (exclusive), never past its count.
    struct Span
    {
        int first = 0, end = 0;
    };

    // What the store view can show, copied from the catalogue.
    enum class StoreShows
    {
        loading, // idle or loading
        ready,
        failed
    };

    // The offline store's two buttons, side by side under its message.
    static juce::Rectangle<float> retryButtonRect() { return { 174.0f, 236.0f, 120.0f, 32.0f }; }
    static juce::Rectangle<float> websiteButtonRect() { return { 304.0f, 236.0f, 170.0f, 32.0f }; }

    // A make of a profile from reference tracks, as far as it has got.
    struct Making
    {
        int count = 0;
        int reference = 0; // 0-based, the one being analysed
        float overall = 0.0f;
        juce::StringArray names; // the references' file names
    };

    // The dialog that renames or deletes a profile of My profiles.
    struct Ask
    {
        enum class Kind
        {
            rename,
            remove
        };
        Kind kind = Kind::rename;
        juce::String profileId, profileName;
    };

    static constexpr float kitPitch = 155.0f;
    static constexpr float profilePitch = 206.66667f;
    static constexpr int visibleKitColumnCount = 4;
    static constexpr int visibleStoreCardCount = 4;
    static constexpr int visibleProfileCardCount = 3;

    //==============================================================================
    // Lists
    void setEntries (std::vector<Entry> newEntries);
    const std::vector<Entry>& getEntries() const { return entries; }
    void setStore (StoreShows shows, int kitCount);
    StoreShows getStoreShows() const { return storeShows; }
    int getStoreKitCount() const { return storeKitCount; }

    // The built-in kit's entry when the library lists no kit with its id.
    static Entry builtInEntry (const KitLibrary::ProfileLabels& builtInLabels);
    static std::vector<Entry> entriesFor (const std::vector<KitLibrary::Kit>& kits,
                                          const KitLibrary::ProfileLabels& builtInLabels);
    // The My profiles entry, with the profiles the library lists for it (if any).
    static Entry myProfilesEntry (const std::vector<KitLibrary::Kit>& kits);

    //==============================================================================
    // Columns: the kits, the "MORE KITS" card, then My profiles when listed.
    int localEntry() const { return ! entries.empty() && entries.back().local ? (int) entries.size() - 1 : -1; }
    int moreKitsColumn() const { return (int) entries.size() - (localEntry() >= 0 ? 1 : 0); }
    int entryAtColumn (int column) const; // -1 for the MORE KITS card
    int columnOfEntry (int entry) const;

    //==============================================================================
    // Layout
    int kitColumns() const { return (int) entries.size() + 1; }
    bool flat() const;
    float kitCardHeight() const { return flat() ? 326.0f : 178.0f; }
    juce::Rectangle<float> kitCardRect (int column) const;
    juce::Rectangle<float> storeCardRect (int index) const;
    juce::Rectangle<float> profileCardRect (int index) const;
    static juce::Rectangle<float> buttonOf (juce::Rectangle<float> kitCard);
    static juce::Rectangle<float> menuButtonOf (juce::Rectangle<float> kitCard); // My profiles' menu, over its cover

    Span visibleKitColumns() const;
    Span visibleStoreCards() const;
    Span visibleProfileCards() const; // of the selected kit; empty without one

    bool hasSelectedKit() const { return selectedKit >= 0 && selectedKit < (int) entries.size(); }
    const Entry* selectedEntry() const { return hasSelectedKit() ? &entries[(size_t) selectedKit] : nullptr; }

    Hit hitAt (juce::Point<float> point) const;

    // A strip shows an arrow at each end past which it holds more cards;
    // the arrow moves it one card that way.
    bool hasMore (Strip strip, bool after) const;
    juce::Rectangle<float> arrowRect (Strip strip, bool after) const;

    //==============================================================================
    // Changes
    void selectKit (int index);        // and shows its profiles from the first
    void selectKitWithId (const juce::String& id); // the last entry with that id
    void selectStoreKit (int index);
    void setView (View newView) { view = newView; }

    // Scrolls one step by the larger of the two deltas; true when it moved.
    bool wheel (float deltaX, float deltaY, float mouseY);
    // Moves a strip by a number of cards, within its list.
    void scroll (Strip strip, int cards);
    // Scrolls the selected kit's column and the given profile into view.
    void showSelected (int profileIndex);

    // Keeps every scroll and selection within its list.
    void clampScrolls();

    void showMessage (const juce::String& text, bool isError);
    void clearMessage();

    // An installation has reported back. listed tells whether the library now
    // lists the outcome's kit.
    void installFinished (const juce::File& file, const KitLibrary::InstallOutcome& outcome, bool listed);

    //==============================================================================
    // State, read by the painter and the component
    View view = View::kits;
    int storeSelected = 0;
    int storeScroll = 0;
    int selectedKit = 0;
    int kitScroll = 0;
    int profileScroll = 0;
    bool dragHover = false;
    bool installing = false;
    Hit hover;
    juce::String message;
    bool messageIsError = false;
    std::optional<Pending> pending;
    std::optional<Making> making;
    std::optional<Ask> ask;
    bool referenceDragHover = false; // reference tracks dragged over the My profiles card

private:
    std::vector<Entry> entries;
    StoreShows storeShows = StoreShows::loading;
    int storeKitCount = 0;
};
