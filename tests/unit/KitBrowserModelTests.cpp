// The kit browser's model without any drawing: entries, layout, hit testing,
// scrolling within each list, and what an installation's report does.
#include "browser/KitBrowserModel.h"

#include <gtest/gtest.h>

namespace
{
    using Model = KitBrowserModel;
    using Kind = Model::HitKind;

    KitLibrary::ProfileLabels builtInLabels()
    {
        KitLibrary::ProfileLabels labels;
        labels.kitId = "com.orvantis.solivan.builtin";
        labels.kitName = "70s SOUL";
        labels.kitVersion = "1.0.0";
        labels.profileId = "70s-soul";
        labels.profileName = "70s SOUL";
        labels.records = 15;
        return labels;
    }

    // Profile ids and names count from 1 while the model's indices count from 0: profile 0 is p1.
    KitLibrary::Kit kit (const juce::String& id, int profiles)
    {
        KitLibrary::Kit k;
        k.id = id;
        k.name = id.toUpperCase();
        k.version = "1.0";
        for (int i = 0; i < profiles; ++i)
        {
            KitLibrary::ProfileEntry p;
            p.id = "p" + juce::String (i + 1);
            p.name = "PROFILE " + juce::String (i + 1);
            k.profiles.push_back (p);
        }
        return k;
    }

    // The built-in entry plus kits with the given profile counts.
    Model modelWith (std::initializer_list<int> profileCounts)
    {
        std::vector<KitLibrary::Kit> kits;
        int n = 0;
        for (auto count : profileCounts)
            kits.push_back (kit ("kit" + juce::String (++n), count));
        Model model;
        // entriesFor puts the built-in entry first when no kit has its id, so kit number n is
        // entry n: modelWith ({ 3 }) has the built-in kit at 0 and a kit with three profiles at 1.
        model.setEntries (Model::entriesFor (kits, builtInLabels()));
        return model;
    }

    void scrollToEnd (Model& model, float mouseY)
    {
        // Twenty events are more than the longest list here needs, so the result is the strip's
        // limit. mouseY picks the strip: 100 is over the kit or store cards, 260 and below over
        // the profiles.
        for (int i = 0; i < 20; ++i)
            model.wheel (0.0f, -1.0f, mouseY);
    }
}

TEST (KitBrowserModel, WithNoKitsOnlyTheBuiltInKitShowsInTallCards)
{
    Model model;
    model.setEntries (Model::entriesFor ({}, builtInLabels()));

    ASSERT_EQ (model.getEntries().size(), 1u);
    const auto& entry = model.getEntries().front();
    EXPECT_TRUE (entry.builtIn);
    EXPECT_EQ (entry.id, builtInLabels().kitId);
    ASSERT_EQ (entry.profiles.size(), 1u);
    EXPECT_EQ (entry.profiles.front().description, "Full lows, a focused middle");
    EXPECT_EQ (entry.profiles.front().art, juce::File());

    EXPECT_TRUE (model.flat());
    // One entry plus the closing card for more kits. Columns are 155 apart and 143 wide, so column
    // 0 covers x 20 to 163, column 1 starts at 175, and a third would start at 330, where x 400
    // finds nothing.
    EXPECT_EQ (model.kitColumns(), 2);
    EXPECT_EQ (model.kitCardRect (0), juce::Rectangle<float> (20, 76, 143, 326));
    EXPECT_EQ (model.hitAt ({ 100, 395 }), (Model::Hit { Kind::kitCard, 0 }));
    EXPECT_EQ (model.hitAt ({ 100, 380 }), (Model::Hit { Kind::kitButton, 0 }));
    EXPECT_EQ (model.hitAt ({ 200, 300 }), (Model::Hit { Kind::moreKitsCard, -1 }));
    EXPECT_EQ (model.hitAt ({ 400, 300 }), Model::Hit {}) << "no third column";
    EXPECT_EQ (model.hitAt ({ 100, 300 }).kind, Kind::kitCard) << "no profile strip in a flat list";
}

TEST (KitBrowserModel, AnInstalledKitWithTheBuiltInIdReplacesTheBuiltInEntry)
{
    auto replacement = kit (builtInLabels().kitId, 1);
    const auto entries = Model::entriesFor ({ kit ("alpha", 1), replacement }, builtInLabels());
    // Two entries, not three: the installed kit takes over the id, keeps its place in the list and
    // is not marked as built in.
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].id, "alpha");
    EXPECT_EQ (entries[1].id, builtInLabels().kitId);
    EXPECT_FALSE (entries[1].builtIn);
}

TEST (KitBrowserModel, AThreeProfileKitMakesShortCardsAndAProfileStripForAnySelectedKit)
{
    auto model = modelWith ({ 3 });
    EXPECT_FALSE (model.flat());
    EXPECT_EQ (model.kitCardRect (1).getHeight(), 178.0f);
    // The button is inset 10 from the card's sides and starts 34 above its bottom: x 175 + 10,
    // width 143 - 20, y 76 + 178 - 34 = 220. In a tall card the same rule gives 76 + 326 - 34 =
    // 368.
    EXPECT_EQ (Model::buttonOf (model.kitCardRect (1)), juce::Rectangle<float> (185, 220, 123, 24));

    // The built-in kit, with one profile, is selected: its strip still shows.
    model.selectKit (0);
    EXPECT_EQ (model.hitAt ({ 30, 300 }), (Model::Hit { Kind::profileCard, 0 }));
    EXPECT_EQ (model.hitAt ({ 250, 300 }), Model::Hit {}) << "past the selected kit's only profile";

    model.selectKit (1);
    EXPECT_EQ (model.hitAt ({ 250, 300 }), (Model::Hit { Kind::profileCard, 1 }));
    // The strip ends at y 402, the same bottom edge as a tall card, and the edge itself is
    // outside.
    EXPECT_EQ (model.hitAt ({ 440, 401 }), (Model::Hit { Kind::profileCard, 2 }));
    EXPECT_EQ (model.hitAt ({ 440, 402 }), Model::Hit {});
    EXPECT_EQ (model.hitAt ({ 216, 300 }), Model::Hit {}) << "between two cards";
}

TEST (KitBrowserModel, HitTestBoundaries)
{
    auto model = modelWith ({ 1 });
    struct Case
    {
        float x, y;
        Model::Hit expected;
    };
    // Rectangles hold their left and top edges but not their right and bottom ones: the close
    // button is hit from x 606 up to but not including 632. The tabs meet at x 106, which
    // therefore belongs to the store tab alone. A button lies inside its card and wins over it: x
    // 185 is the button, 184.9 the card.
    const Case cases[] = {
        { 606, 11, { Kind::closeButton, -1 } }, { 631.9f, 36.9f, { Kind::closeButton, -1 } },
        { 632, 11, {} },                        { 606, 37, {} },
        { 20, 412, { Kind::dropZone, -1 } },    { 627.9f, 445.9f, { Kind::dropZone, -1 } },
        { 628, 412, {} },                       { 20, 446, {} },
        { 14, 38, { Kind::kitsTab, -1 } },      { 105.9f, 63.9f, { Kind::kitsTab, -1 } },
        { 106, 38, { Kind::storeTab, -1 } },    { 175.9f, 50, { Kind::storeTab, -1 } },
        { 176, 50, {} },                        { 50, 64, {} },
        { 20, 76, { Kind::kitCard, 0 } },       { 162.9f, 401.9f, { Kind::kitCard, 0 } },
        { 163, 200, {} },                       { 175, 76, { Kind::kitCard, 1 } },
        { 185, 368, { Kind::kitButton, 1 } },   { 184.9f, 368, { Kind::kitCard, 1 } },
        { 307.9f, 391.9f, { Kind::kitButton, 1 } }, { 308, 380, { Kind::kitCard, 1 } },
        { 330, 200, { Kind::moreKitsCard, -1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (model.hitAt ({ c.x, c.y }), c.expected) << c.x << ", " << c.y;
}

TEST (KitBrowserModel, TheReplaceDialogTakesEveryClick)
{
    auto model = modelWith ({ 1 });
    // A kit that is already installed has to be confirmed first: the report becomes pending
    // instead of a message, and hitAt then answers for the dialog only.
    model.installFinished (juce::File ("/tmp/kit.vkit"), { KitLibrary::InstallOutcome::Status::alreadyInstalled, "X 1.2 is already installed", "kit1", "KIT1", "1.2", "1.2" }, true);
    ASSERT_TRUE (model.pending.has_value());
    EXPECT_TRUE (model.message.isEmpty());

    EXPECT_EQ (model.hitAt ({ 100, 200 }), Model::Hit {}) << "a kit card under the dialog";
    EXPECT_EQ (model.hitAt ({ 610, 20 }), Model::Hit {}) << "the close button under the dialog";
    EXPECT_EQ (model.hitAt ({ 206, 250 }), (Model::Hit { Kind::cancelReplace, -1 }));
    EXPECT_EQ (model.hitAt ({ 316, 250 }), Model::Hit {});
    EXPECT_EQ (model.hitAt ({ 441.9f, 279.9f }), (Model::Hit { Kind::confirmReplace, -1 }));
    EXPECT_EQ (model.hitAt ({ 332, 280 }), Model::Hit {});
}

TEST (KitBrowserModel, EachScrollStopsAtTheEndOfItsList)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> kits;
        int expectedEnd;
    };
    // Four columns show at once and the card for more kits takes one, so the end is entries + 1 -
    // 4, never below 0: 5 + 1 - 4 = 2, while one entry gives -2 and is held at 0.
    const Case cases[] = {
        { "5 entries (6 columns)", { 1, 1, 1, 1 }, 2 },
        { "3 entries (4 columns)", { 1, 1 }, 0 },
        { "1 entry", {}, 0 },
    };
    for (const auto& c : cases)
    {
        auto model = modelWith (c.kits);
        scrollToEnd (model, 100.0f);
        EXPECT_EQ (model.kitScroll, c.expectedEnd) << c.what;
        EXPECT_LE (model.visibleKitColumns().end, model.kitColumns()) << c.what;
        for (int i = 0; i < 20; ++i)
            model.wheel (0.0f, 1.0f, 100.0f);
        EXPECT_EQ (model.kitScroll, 0) << c.what;
    }

    // The store has no extra card, so the end is kits - 4: 7 gives 3, and 4 or 0 give 0. With no
    // kits the visible range ends at 0.
    for (const auto& [storeKits, end] : { std::pair<int, int> { 7, 3 }, { 4, 0 }, { 0, 0 } })
    {
        Model model;
        model.setView (Model::View::store);
        model.setStore (Model::StoreShows::ready, storeKits);
        scrollToEnd (model, 100.0f);
        EXPECT_EQ (model.storeScroll, end) << storeKits << " store kits";
        EXPECT_EQ (model.visibleStoreCards().end, juce::jmin (storeKits, end + 4));
    }

    // The profile strip below y 260 scrolls the selected kit's profiles.
    auto model = modelWith ({ 5, 2 });
    model.selectKit (1);
    scrollToEnd (model, 260.0f);
    EXPECT_EQ (model.profileScroll, 2);
    EXPECT_EQ (model.kitScroll, 0);
}

TEST (KitBrowserModel, ScrollsFollowTheListsWhenTheyChange)
{
    auto model = modelWith ({ 1, 1, 1, 1, 5 });
    scrollToEnd (model, 100.0f);
    // Five kits and the built-in one make six entries and seven columns, so the end is 7 - 4 = 3.
    EXPECT_EQ (model.kitScroll, 3);
    model.selectKit (5);
    scrollToEnd (model, 300.0f);
    EXPECT_EQ (model.profileScroll, 2);

    // Kits were removed: every scroll and the selection come back in range.
    model.setEntries (modelWith ({ 2 }).getEntries());
    // Two entries remain. Selection 5 comes down to the last index, 1; three columns fit without
    // scrolling; and two profiles in a strip of three pull profileScroll from 2 to 0. Left alone,
    // the old values would point past the new lists.
    EXPECT_EQ (model.kitScroll, 0);
    EXPECT_EQ (model.selectedKit, 1);
    EXPECT_EQ (model.profileScroll, 0);
    EXPECT_EQ (model.visibleProfileCards().end, 2) << "bounded by the profile count";

    // Another kit selected: its profiles show from the first.
    model.setEntries (modelWith ({ 5, 5 }).getEntries());
    model.selectKit (1);
    scrollToEnd (model, 300.0f);
    model.selectKit (2);
    // Kit 2 also has five profiles, so the old scroll of 2 would still be in range: the reset
    // comes from the new selection, not from a limit.
    EXPECT_EQ (model.profileScroll, 0);

    // The store shrank under its scroll and selection.
    model.setView (Model::View::store);
    model.setStore (Model::StoreShows::ready, 9);
    scrollToEnd (model, 100.0f);
    model.selectStoreKit (8);
    model.setStore (Model::StoreShows::ready, 5);
    // Nine kits allowed a scroll of 5; five allow 5 - 4 = 1, and selection 8 becomes the last
    // index, 4. The point tried next, x 640, is where a fifth column would start.
    EXPECT_EQ (model.storeScroll, 1);
    EXPECT_EQ (model.storeSelected, 4);
    EXPECT_EQ (model.hitAt ({ 20 + 155 * 4, 100 }), Model::Hit {}) << "no card past the last";
}

TEST (KitBrowserModel, TheLargerWheelDeltaWinsAndTinyOnesAreIgnored)
{
    auto model = modelWith ({ 1, 1, 1, 1 });
    model.kitScroll = 1;
    // Deltas are compared without their signs, and a positive one scrolls back. The next event
    // takes -0.3 over -0.1 and moves one card on. A result of false means that the event was
    // ignored.
    EXPECT_TRUE (model.wheel (0.5f, -0.2f, 100.0f));
    EXPECT_EQ (model.kitScroll, 0) << "deltaX 0.5 wins and scrolls back";
    EXPECT_TRUE (model.wheel (-0.1f, -0.3f, 100.0f));
    EXPECT_EQ (model.kitScroll, 1);
    EXPECT_FALSE (model.wheel (0.0f, 0.0000001f, 100.0f));
    EXPECT_EQ (model.kitScroll, 1);
}

TEST (KitBrowserModel, InstallReportsSelectTheKitOrShowWhyNot)
{
    using Outcome = KitLibrary::InstallOutcome;
    const juce::File file ("/tmp/new.vkit");

    auto model = modelWith ({ 1, 3 });
    model.setView (Model::View::store);
    // Starts in the store with an installation running, so both the flag and the view have to
    // change.
    model.installing = true;
    // The last argument says whether the rescan listed the kit. kit2 is entry 2 because the
    // built-in kit holds index 0.
    model.installFinished (file, { Outcome::Status::installed, "KIT2 installed", "kit2", "KIT2", "", "1.0" }, true);
    EXPECT_FALSE (model.installing);
    EXPECT_EQ (model.view, Model::View::kits);
    EXPECT_EQ (model.selectedKit, 2);
    EXPECT_EQ (model.message, "KIT2 INSTALLED");
    EXPECT_FALSE (model.messageIsError);

    // Installed, but the rescan did not list it: not reported as installed.
    model.installFinished (file, { Outcome::Status::installed, "GHOST installed", "ghost", "GHOST", "", "1.0" }, false);
    EXPECT_TRUE (model.messageIsError);
    EXPECT_EQ (model.message, "GHOST DIDN'T PASS ITS CHECK AND CAN'T BE USED");
    // An outcome of installed is not enough: the false flag turns it into an error, and the
    // selection stays on the kit from the report before.
    EXPECT_EQ (model.selectedKit, 2);

    model.installFinished (file, { Outcome::Status::failed, "This kit file is damaged or not an official kit", "", "", "", "" }, false);
    EXPECT_EQ (model.message, "THIS KIT FILE IS DAMAGED OR NOT AN OFFICIAL KIT");
    EXPECT_TRUE (model.messageIsError);
    EXPECT_FALSE (model.pending.has_value());
}

// A strip holding more cards than it shows has an arrow at each end past
// which there is more, and the arrow moves it one card that way.
TEST (KitBrowserModel, StripsShowArrowsWhereTheyHoldMore)
{
    using Strip = Model::Strip;
    auto model = modelWith ({ 5, 2, 2, 2 }); // five kit columns and the store card; five profiles
    model.selectKit (1);
    ASSERT_EQ (model.selectedEntry()->profiles.size(), 5u);

    EXPECT_FALSE (model.hasMore (Strip::profiles, false));
    EXPECT_TRUE (model.hasMore (Strip::profiles, true));
    EXPECT_FALSE (model.hasMore (Strip::kits, false));
    EXPECT_TRUE (model.hasMore (Strip::kits, true));
    EXPECT_FALSE (model.hasMore (Strip::store, true)) << "the store strip is not shown";

    // An arrow's hit carries its strip's number as the index. The centre is kept so that the same
    // spot can be tried again once the arrow has gone.
    const auto on = model.arrowRect (Strip::profiles, true).getCentre();
    ASSERT_EQ (model.hitAt (on), (Model::Hit { Kind::stripOn, (int) Strip::profiles }));
    model.scroll (Strip::profiles, 1);
    EXPECT_EQ (model.visibleProfileCards().first, 1);
    EXPECT_TRUE (model.hasMore (Strip::profiles, false));
    model.scroll (Strip::profiles, 1);
    EXPECT_FALSE (model.hasMore (Strip::profiles, true)) << "the last card shows";
    EXPECT_EQ (model.hitAt (on.translated (-6.0f, 0.0f)).kind, Kind::profileCard) << "no arrow, the card itself";
    model.scroll (Strip::profiles, 5);
    EXPECT_EQ (model.visibleProfileCards().first, 2) << "never past the end";

    // The store: four of five kits, once its catalogue is there.
    model.setView (Model::View::store);
    model.setStore (Model::StoreShows::ready, 5);
    EXPECT_TRUE (model.hasMore (Strip::store, true));
    EXPECT_FALSE (model.hasMore (Strip::profiles, true)) << "the kits' strips are not shown";
    model.setStore (Model::StoreShows::ready, 4);
    EXPECT_FALSE (model.hasMore (Strip::store, true));
}

TEST (KitBrowserModel, ShowSelectedBringsTheKitAndItsProfileIntoView)
{
    auto model = modelWith ({ 2, 2, 2, 2, 5 });
    model.selectKit (5);
    // selectKit left the profile strip at its start, showing 0 to 2, so profile 4 needs a scroll
    // of 2. Kit 5 needs a kit scroll of at least 2 to lie among the four columns shown.
    model.showSelected (4);
    const auto kits = model.visibleKitColumns();
    EXPECT_TRUE (kits.first <= 5 && 5 < kits.end);
    const auto profiles = model.visibleProfileCards();
    EXPECT_TRUE (profiles.first <= 4 && 4 < profiles.end);

    model.showSelected (0);
    EXPECT_EQ (model.visibleProfileCards().first, 0);
}
