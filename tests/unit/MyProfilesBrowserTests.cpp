// The kit browser's My profiles card in a real editor: where it sits, tracks
// dropped on it made into a profile with its progress shown, its menu's
// rename and delete, choosing its profiles, and their target-curve covers.
#include "AudioFileTestSupport.h"
#include "ArtworkTestSupport.h"
#include "EditorFixture.h"
#include "KitTestSupport.h"

#include "browser/TargetCurveCover.h"
#include "kits/MyProfiles.h"

namespace
{
    using ArtworkTest::hasPixelNear;
    using Kind = KitBrowserModel::HitKind;

    // Paints the browser alone, at the origin of a transparent 648 by 460 image, so the model's
    // rectangles and hit points can be used directly as pixel positions. Calling paint() does not
    // draw child components.
    juce::Image renderBrowser (KitBrowser& browser)
    {
        juce::Image image (juce::Image::ARGB, 648, 460, true);
        juce::Graphics g (image);
        browser.paint (g);
        return image;
    }

    // Stereo noise tilted by slopeDb per octave.
    juce::File writeNoise (const juce::File& file, double slopeDb, int seed)
    {
        // Three seconds at 44.1 kHz. The first lambda pivots at 1 kHz, where log2 gives 0: with
        // slopeDb -3 it returns -3 at 2 kHz and +3 at 500 Hz. The second returns -8 at every
        // frequency, so two files differ only in tilt and seed.
        const auto audio = AudioFileTestSupport::shapedNoise (
            18, 44100.0, 44100 * 3, 0.5f, seed, [slopeDb] (double hz) { return slopeDb * std::log2 (hz / 1000.0); },
            [] (double) { return -8.0; });
        // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which does not
        // compile in a function returning a File.
        EXPECT_TRUE (AudioFileTestSupport::writeAudio (file, audio, 44100.0));
        return file;
    }

    // Starts from the built-in profile so that the band frequencies stay the built-in ones; only
    // the id and the targets change. The name is the built-in one until a caller sets it.
    ProfileData tilted (float dbPerBand)
    {
        auto p = BuiltInProfile::data();
        // Cleared so that MyProfiles::add picks a free id from the name and writes it back into
        // the profile.
        p.id = {};
        // Band 14 is the pivot: with dbPerBand 1, band 20 gets +6 and band 10 gets -4. The log
        // term then lowers targets by 10 dB per decade of frequency. It does not depend on
        // dbPerBand, so two tilted profiles differ by their slopes alone.
        for (int b = 0; b < Bands::count; ++b)
            p.targetDb[b] = dbPerBand * (float) (b - 14) - 10.0f * std::log10 (p.bandHz[b] / 1000.0f);
        return p;
    }

}

// The editor and the test reach the same KitLibrary through the shared pointer, so profiles the
// test writes to disk show up in the browser once the library has rescanned.
struct MyProfilesBrowser : EditorFixture
{
    // Done before any test opens the editor, so that the browser reads the temporary folder. My
    // profiles lie beside the kit root, which puts them inside temp as well.
    MyProfilesBrowser() { library->setRoot (temp / "Kits"); }

    ~MyProfilesBrowser() override
    {
        // The editor is inherited from the base class, so it would otherwise be destroyed after
        // temp and library. It goes first, then up to five seconds are allowed for other holders
        // of the library to let go, until at most two references remain, one of them this
        // fixture's.
        editor.reset();
        KitTest::waitFor ([this] { return library.getReferenceCount() <= 2; }, 5000);
    }

    KitBrowser& browser() { return editor->kitBrowser; }
    const KitBrowserModel& model() { return browser().getModel(); }

    // Writes the profile file directly and rescans, without going through the browser. Called
    // before open(), that is enough; a test that adds profiles to an already open browser also
    // calls rebuild(). The returned id is the one add() chose.
    juce::String addProfile (const juce::String& name, float dbPerBand)
    {
        auto p = tilted (dbPerBand);
        p.name = name;
        juce::String error;
        EXPECT_TRUE (MyProfiles::add (library->getMyProfilesFolder(), p, false, error)) << error;
        library->rescanMyProfiles();
        return p.id;
    }

    // Needs a model that has the local entry: localEntry() is -1 without one, and the cast would
    // turn that into a huge index. The entry is looked up at each call because its index depends
    // on the other kits.
    const KitBrowserModel::Entry& local() { return model().getEntries()[(size_t) model().localEntry()]; }

    // Goes through the column because entry index and column differ: with only the built-in kit,
    // the local entry is number 1 but sits in column 2, as MORE KITS takes column 1 without being
    // an entry.
    juce::Rectangle<float> localCard() { return model().kitCardRect (model().columnOfEntry (model().localEntry())); }

    // Declared before library so that it is destroyed after it, since members are destroyed in
    // reverse order.
    KitTest::TempFolder temp;
    juce::SharedResourcePointer<KitLibrary> library;
};

// The card comes after MORE KITS, so every card before it stays where it was.
TEST_F (MyProfilesBrowser, TheCardFollowsMoreKitsAndTheOtherCardsKeepTheirPlaces)
{
    openEditor();
    browser().open();
    ASSERT_EQ (model().getEntries().size(), 2u);
    EXPECT_TRUE (model().getEntries()[0].builtIn);
    EXPECT_EQ (model().localEntry(), 1);
    EXPECT_EQ (local().id, "local.my-profiles");
    EXPECT_EQ (local().name, "My profiles");
    EXPECT_TRUE (local().profiles.empty());
    EXPECT_TRUE (model().flat()) << "an empty card does not make the strip tall or short";

    // Two entries but three columns. Columns start at x = 20 and step by 155, so they begin at 20,
    // 175 and 330; the points below at 80, 200 and 360 fall into columns 0, 1 and 2. A hit carries
    // the entry index, or -1 for MORE KITS.
    EXPECT_EQ (model().kitColumns(), 3);
    EXPECT_EQ (model().hitAt ({ 80, 300 }), (KitBrowserModel::Hit { Kind::kitCard, 0 }));
    EXPECT_EQ (model().hitAt ({ 200, 300 }), (KitBrowserModel::Hit { Kind::moreKitsCard, -1 })) << "where it always was";
    EXPECT_EQ (model().hitAt ({ 360, 300 }), (KitBrowserModel::Hit { Kind::kitCard, 1 }));
    EXPECT_EQ (model().hitAt ({ 360, 390 }), (KitBrowserModel::Hit { Kind::myProfilesButton, 1 }));
    EXPECT_EQ (model().hitAt ({ 530, 300 }), KitBrowserModel::Hit {}) << "no menu without profiles";

    // Empty, it says where to drop tracks, under a plus sign.
    const auto image = renderBrowser (browser());
    EXPECT_EQ (localCard(), juce::Rectangle<float> (330, 76, 143, 326));
    // x = 401 is the middle of the card (330 + 143 / 2). The point on the plus sign must be
    // clearly brighter than bare card 34 pixels above it.
    EXPECT_GT (image.getPixelAt (401, 184).getBrightness(), image.getPixelAt (401, 150).getBrightness() + 0.1f);

    // Kits with several profiles make every card short, the local one too.
    addProfile ("One", 1.0f);
    addProfile ("Two", -1.0f);
    // The browser was opened before these two were added, so its model has to be rebuilt before
    // the layout is checked.
    browser().rebuild();
    EXPECT_FALSE (model().flat());
    EXPECT_EQ (localCard(), juce::Rectangle<float> (330, 76, 143, 178));
    EXPECT_EQ (model().hitAt ({ 445, 100 }), (KitBrowserModel::Hit { Kind::myProfilesMenu, 1 }));
}

// Tracks dropped on the card are analysed off the message thread while the
// card shows how far it has got; the new profile is named after its
// references and listed; an unreadable one is named with its reason.
TEST_F (MyProfilesBrowser, DroppedTracksMakeAProfileWithProgressAndTheUnreadableNamed)
{
    const auto a = writeNoise (temp / "Alpha Song.wav", -3.0, 1);
    const auto b = writeNoise (temp / "beta.flac", 0.0, 2);
    const auto notAudio = temp / "notes.wav";
    // notes.wav has a track's extension but no audio, so it is accepted at the drop and fails only
    // when it is read. some.vkit is told apart before that.
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));
    const auto kit = temp / "some.vkit";
    ASSERT_TRUE (kit.replaceWithText ("zip"));

    openEditor();
    browser().open();
    EXPECT_TRUE (browser().isInterestedInFileDrag ({ a.getFullPathName() }));
    EXPECT_FALSE (browser().isInterestedInFileDrag ({ kit.getFullPathName() })) << "kit archives go on to the editor";

    // The drag callbacks take whole pixels. The point (80, 200) used first lies in column 0, on
    // the built-in kit's card.
    const auto card = localCard().getCentre().toInt();
    browser().fileDragEnter ({ a.getFullPathName() }, 80, 200);
    EXPECT_FALSE (model().referenceDragHover) << "only the card takes tracks";
    browser().fileDragMove ({ a.getFullPathName() }, card.x, card.y);
    EXPECT_TRUE (model().referenceDragHover);
    // The outline is dashed, so a single fixed pixel could fall into a gap. One close match
    // anywhere in the top three rows of the card is enough.
    EXPECT_TRUE (hasPixelNear (renderBrowser (browser()), localCard().toNearestInt().withHeight (3), juce::Colour (0xFFA0A0A2), 40))
        << "the card's dashed outline lights up";

    // Held half way through the second reference, the card shows it.
    juce::WaitableEvent release;
    // Written on the making thread and read only after isMaking() has turned false.
    std::thread::id makingThread;
    // Kept for the wrapper to call, and put back before the later makes, because the wrapper
    // captures this test's locals by reference.
    auto real = browser().makeProfile;
    // Runs the real make to its end first, then sets the progress back to a half-way state and
    // blocks until the test signals. The result is therefore genuine while the displayed progress
    // stands still. The wait gives up after 20 seconds.
    browser().makeProfile = [&] (const juce::Array<juce::File>& refs, ReferenceProfile::Progress& progress) {
        makingThread = std::this_thread::get_id();
        auto result = real (refs, progress);
        // References count from 0, so 1 with a fraction of 0.5 means half way through the second.
        // With three tracks the overall progress is (1 + 0.5) / 3 = 0.5, the value checked below.
        progress.reference = 1;
        progress.fraction = 0.5f;
        release.wait (20000);
        return result;
    };
    // The unreadable file sits between the two good ones, so the make has to carry on past a
    // failure to reach the last track.
    browser().filesDropped ({ a.getFullPathName(), notAudio.getFullPathName(), b.getFullPathName(), kit.getFullPathName() },
                            card.x, card.y);
    EXPECT_FALSE (model().referenceDragHover);
    ASSERT_TRUE (browser().isMaking());
    EXPECT_EQ (model().making->count, 3) << "the kit archive is no reference";
    EXPECT_EQ (model().message, juce::String::fromUTF8 ("MAKING A PROFILE FROM 3 TRACKS\xe2\x80\xa6"));
    EXPECT_FALSE (browser().addReferences ({ a.getFullPathName() })) << "one make at a time";
    browser().showMessage ({}, false);

    // The worker's progress reaches the model with a delay, so it is polled. making is an optional
    // and is tested before it is read.
    ASSERT_TRUE (KitTest::waitFor ([&] { return model().making.has_value() && model().making->reference == 1; }));
    EXPECT_NEAR (model().making->overall, 0.5f, 1.0e-4f);
    const auto image = renderBrowser (browser());
    const auto button = KitBrowserModel::buttonOf (localCard());
    // Both samples lie at the same height, 20 pixels in from either end of the button, so one
    // falls in the filled half and the other in the empty half.
    const auto filled = image.getPixelAt ((int) button.getX() + 20, (int) button.getCentreY());
    const auto empty = image.getPixelAt ((int) button.getRight() - 20, (int) button.getCentreY());
    EXPECT_GT (filled.getBrightness(), empty.getBrightness() + 0.03f) << "the bar fills half the button";
    // Only now may the worker return; signalled earlier, the make could end before the half-way
    // picture was checked.
    release.signal();

    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser().isMaking(); }));
    EXPECT_NE (makingThread, std::this_thread::get_id());
    EXPECT_TRUE (model().messageIsError) << "a reference did not count";
    // The line counts the references used against those dropped, then names the failed file in
    // capitals. fromUTF8 is needed because a plain juce::String literal is meant for ASCII and the
    // dot is two bytes.
    EXPECT_TRUE (model().message.startsWith (juce::String::fromUTF8 ("MADE 2 REFERENCES FROM 2 OF 3 \xc2\xb7 NOTES.WAV: ")))
        << model().message;

    ASSERT_EQ (local().profiles.size(), 1u);
    EXPECT_EQ (local().profiles[0].name, "2 references");
    EXPECT_EQ (local().profiles[0].records, 2);
    // Finishing a make also selects the local kit, although the test has not clicked its card.
    EXPECT_EQ (model().selectedKit, model().localEntry());

    // One track alone gives its own name.
    browser().makeProfile = real;
    // The ASSERT guards the wait: had the track been refused, isMaking() would already be false
    // and the wait would succeed without any make.
    ASSERT_TRUE (browser().addReferences ({ a.getFullPathName() }));
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser().isMaking(); }));
    EXPECT_EQ (model().message, "MADE ALPHA SONG FROM 1 TRACK");
    EXPECT_FALSE (model().messageIsError);
    ASSERT_EQ (local().profiles.size(), 2u);
    EXPECT_EQ (local().profiles[0].name, "2 references");
    EXPECT_EQ (local().profiles[1].name, "Alpha Song");

    // Nothing usable: nothing made, the reason shown.
    ASSERT_TRUE (browser().addReferences ({ notAudio.getFullPathName() }));
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser().isMaking(); }));
    EXPECT_TRUE (model().message.startsWith (juce::String::fromUTF8 ("NO PROFILE MADE \xc2\xb7 NOTES.WAV: "))) << model().message;
    EXPECT_EQ (local().profiles.size(), 2u);
    // A drop with no usable file type is refused at once, so there is no make to wait for; the
    // message is already set on return.
    EXPECT_FALSE (browser().addReferences ({ kit.getFullPathName() }));
    EXPECT_EQ (model().message, "MY PROFILES ARE MADE FROM WAV, AIFF OR FLAC FILES");
}

TEST_F (MyProfilesBrowser, TheMenuRenamesAndDeletesThroughItsDialog)
{
    addProfile ("Bright", 1.0f);
    addProfile ("Dark", -1.0f);
    openEditor();
    browser().open();

    const auto menu = browser().makeMyProfilesMenu();
    juce::StringArray items;
    // Separators are skipped, so the expected list holds only the entries a user can read.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem().text);
    juce::StringArray expected;
    expected.add (juce::String::fromUTF8 ("Add tracks\xe2\x80\xa6"));
    expected.add ("Bright");
    expected.add ("Dark");
    EXPECT_EQ (items, expected);

    // Rename the first: the dialog takes every click but its own buttons.
    browser().handleMyProfilesMenu (100);
    // Rename and delete ids run in pairs from 100, by position in the list: 100 + 2i renames
    // profile i and 101 + 2i deletes it. So 100 renames the first, and 103 further down deletes
    // the second.
    ASSERT_TRUE (model().ask.has_value());
    // The same field serves every rename: it is hidden when the dialog closes, not destroyed, so
    // this pointer is used again for the empty-name case below.
    auto* field = browser().getRenameField();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->isVisible());
    EXPECT_EQ (field->getText(), "Bright");
    EXPECT_EQ (model().hitAt ({ 620, 20 }), KitBrowserModel::Hit {});
    EXPECT_EQ (renderBrowser (browser()).getPixelAt (170, 290), juce::Colour (0xFF2A2A2E)) << "the dialog body";

    // The surrounding spaces must be trimmed, as the listed name is expected without them. The
    // false argument sets the text without notifying listeners.
    field->setText ("  Summer Mix ", false);
    browser().clickAt ({ 380, 265 }); // RENAME
    EXPECT_FALSE (model().ask.has_value());
    EXPECT_FALSE (field->isVisible());
    // The rename arrives in the list later, so it is polled. Profiles are sorted by name, so the
    // renamed one moves from index 0 to index 1, behind "Dark"; the menu ids below count from this
    // new order.
    ASSERT_TRUE (KitTest::waitFor ([&] { return local().profiles.size() == 2 && local().profiles[1].name == "Summer Mix"; }));

    // Escape cancels a dialog without closing the browser.
    browser().handleMyProfilesMenu (101);
    ASSERT_TRUE (model().ask.has_value());
    EXPECT_EQ (model().ask->profileName, "Dark");
    // A true result means the key was consumed, so Escape ended the dialog and went no further.
    EXPECT_TRUE (browser().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (model().ask.has_value());
    EXPECT_TRUE (browser().isVisible());

    // An empty name is refused.
    browser().handleMyProfilesMenu (102);
    field->setText (" \t", false);
    browser().answerAsk (true);
    EXPECT_EQ (model().message, "A PROFILE NEEDS A NAME");

    // Delete the second (now "Summer Mix").
    browser().handleMyProfilesMenu (103);
    ASSERT_TRUE (model().ask.has_value());
    EXPECT_EQ (model().ask->profileName, "Summer Mix");
    browser().clickAt ({ 380, 265 }); // DELETE
    ASSERT_TRUE (KitTest::waitFor ([&] { return local().profiles.size() == 1; }));
    EXPECT_EQ (local().profiles[0].name, "Dark");
    // Renaming changes the name inside the file but not the id or the file name. "Summer Mix" was
    // therefore still stored as bright.json, and that is the file the delete must remove.
    EXPECT_FALSE (library->getMyProfilesFolder().getChildFile ("bright.json").exists());
}

// Its profiles are chosen like any kit's, and the pill's menu lists them.
TEST_F (MyProfilesBrowser, ItsProfilesAreChosenLikeAnyKitsAndThePillListsThem)
{
    addProfile ("Bright", 1.0f);
    const auto dark = addProfile ("Dark", -1.0f);
    openEditor();
    // Swallows whatever the browser would schedule for later, so no delayed action runs during
    // this test.
    browser().afterDelay = [] (int, std::function<void()>) {};
    browser().open();

    // The kit must be chosen first: the profile cards belong to the selected kit, and card 1 is
    // then "Dark", second by name.
    browser().clickAt (localCard().getCentre());
    EXPECT_EQ (model().selectedKit, model().localEntry());
    browser().clickAt (model().profileCardRect (1).getCentre());
    const auto labels = processor->getCurrentLabels();
    EXPECT_EQ (labels.kitId, "local.my-profiles");
    EXPECT_EQ (labels.kitName, "My profiles");
    EXPECT_EQ (labels.profileId, dark);
    // Compares the step between two bands, so a constant offset over all targets would not matter.
    // The tilt alone gives -6 - 4 = -10 dB here, to which the frequency term is added.
    EXPECT_NEAR (processor->getBandReport().targetDb[20] - processor->getBandReport().targetDb[10],
                 tilted (-1.0f).targetDb[20] - tilted (-1.0f).targetDb[10], 1.0e-4f);

    std::vector<KitLibrary::ProfileEntry> entries;
    const auto menu = editor->makeKitMenu (entries);
    // Only the two added profiles are collected here, in name order, so index 1 is "Dark".
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[1].name, "Dark");
}

// Each profile's cover is a picture of its own target curve.
TEST (TargetCurveCover, TwoProfilesCanBeToldApartAndTheCurveFollowsTheTargets)
{
    const juce::Point<int> size (175, 56);
    const auto rising = tilted (1.0f), falling = tilted (-1.0f);
    const auto up = TargetCurveCover::render (rising, size), down = TargetCurveCover::render (falling, size);
    ASSERT_TRUE (up.isValid());
    EXPECT_EQ (up.getWidth(), 175);

    int differing = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            differing += up.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;
    // The image has 175 x 56 = 9800 pixels, so more than 1960 must differ: a visible change of
    // shape, not just a few edge pixels.
    EXPECT_GT (differing, size.x * size.y / 5);

    // The bright line runs through the targets: high on the right when they rise.
    for (const int band : { 2, 14, 25 })
    {
        // The band's place on the curve is rounded to whole pixels, so a 3 by 3 square around it
        // is searched instead of one exact pixel.
        const auto p = TargetCurveCover::levelPoint (rising, band, size).toInt();
        EXPECT_TRUE (hasPixelNear (up, { p.x - 1, p.y - 1, 3, 3 }, juce::Colour (0xFFFDF0D2), 40)) << band;
    }
    // Image y grows downwards, so the smaller y is the higher level.
    EXPECT_LT (TargetCurveCover::levelPoint (rising, 25, size).y, TargetCurveCover::levelPoint (rising, 2, size).y);
    EXPECT_GT (TargetCurveCover::levelPoint (falling, 25, size).y, TargetCurveCover::levelPoint (falling, 2, size).y);
    // Both profiles have a cleared id and the same name, so only their targets can make the keys
    // differ.
    EXPECT_NE (TargetCurveCover::keyOf (rising), TargetCurveCover::keyOf (falling));
}

// With more kits than fit, the strip scrolls one column further, to the
// My profiles card after MORE KITS; without the local entry nothing changes.
TEST (MyProfilesColumns, TheLocalCardIsOneColumnBeyondMoreKitsAndTheStripScrollsToIt)
{
    std::vector<KitBrowserModel::Entry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back ({ "kit" + juce::String (i), "Kit " + juce::String (i), "1", false, { { "p", "P", 0, {}, {}, {} } } });

    KitBrowserModel without;
    without.setEntries (entries);
    EXPECT_EQ (without.localEntry(), -1);
    EXPECT_EQ (without.moreKitsColumn(), 5);
    EXPECT_EQ (without.entryAtColumn (4), 4);
    EXPECT_EQ (without.entryAtColumn (5), -1);
    // More steps than there is room to scroll, so this tests the end stop. Six columns stop at 2,
    // which leaves four in view.
    for (int i = 0; i < 5; ++i)
        without.wheel (0.0f, -1.0f, 100.0f);
    EXPECT_EQ (without.kitScroll, 2) << "as before: the last kits and MORE KITS";

    // An entry is made even from an empty profile list. It is added last, so its index is 5, while
    // its column is 6 because MORE KITS keeps column 5.
    entries.push_back (KitBrowserModel::myProfilesEntry ({}));
    KitBrowserModel with;
    with.setEntries (entries);
    EXPECT_EQ (with.localEntry(), 5);
    EXPECT_EQ (with.kitColumns(), 7);
    EXPECT_EQ (with.moreKitsColumn(), 5);
    EXPECT_EQ (with.entryAtColumn (5), -1);
    EXPECT_EQ (with.entryAtColumn (6), 5);
    EXPECT_EQ (with.columnOfEntry (5), 6);
    EXPECT_EQ (with.columnOfEntry (3), 3);
    for (int i = 0; i < 5; ++i)
        with.wheel (0.0f, -1.0f, 100.0f);
    EXPECT_EQ (with.kitScroll, 3);
    // Scrolled by 3, column 5 appears in the third place and column 6 in the fourth. The points
    // are 70 pixels into each, at x = 400 and x = 555.
    EXPECT_EQ (with.hitAt ({ 20.0f + 155.0f * 2 + 70.0f, 150.0f }), (KitBrowserModel::Hit { Kind::moreKitsCard, -1 }));
    EXPECT_EQ (with.hitAt ({ 20.0f + 155.0f * 3 + 70.0f, 150.0f }), (KitBrowserModel::Hit { Kind::kitCard, 5 }));
}
