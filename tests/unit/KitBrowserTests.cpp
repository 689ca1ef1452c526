// The kit browser in a real editor over a kit library and a store catalogue
// of the test's own: choosing profiles, installing archives, what it draws,
// and the kit pill's preset menu.
#include "ArtworkTestSupport.h"
#include "EditorFixture.h"
#include "EngineTestSupport.h"
#include "KitTestSupport.h"
#include "StoreTestSupport.h"

namespace
{
    using ArtworkTest::hasPixelNear;
    using Kind = KitBrowserModel::HitKind;

    // Builds the event by hand so a test can pass it straight to a mouse handler. The component is
    // both the target and the originator, and the position and the time double as those of the
    // mouse-down, so the event describes one click with no drag and no time held.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, p, now, 1, false };
    }

    // Calls paint directly, so the image holds what the browser draws itself and no child
    // components. The size is the one the first test expects of its bounds, which makes a pixel's
    // coordinates the same as the browser's own coordinates used for clicks.
    juce::Image renderBrowser (KitBrowser& browser)
    {
        juce::Image image (juce::Image::ARGB, 648, 460, true);
        juce::Graphics g (image);
        browser.paint (g);
        return image;
    }

    // How far a text drawn in the browser is from the same text drawn with
    // the given font over the background the browser has there (taken row
    // by row from the area's left column, which the centred text leaves bare).
    int differenceFromText (const juce::Image& image, juce::Rectangle<float> area, const juce::String& text,
                            const juce::Font& font, juce::Colour colour)
    {
        // The rows of the button's outline and rounded ends are left out.
        const auto box = area.getSmallestIntegerContainer().reduced (0, 4);
        // As large as the browser's image, so that the text can be drawn into the very same area.
        // A shifted or cropped reference would place the glyphs' soft edges differently and spoil
        // the comparison.
        juce::Image reference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g (reference);
            for (int y = box.getY(); y < box.getBottom(); ++y)
            {
                // Each row takes its colour from the browser's image, so a background that changes
                // from top to bottom is matched. It would fail if the text reached the left column
                // of the box.
                g.setColour (image.getPixelAt (box.getX(), y));
                g.fillRect (box.getX(), y, box.getWidth(), 1);
            }
            g.setColour (colour);
            g.setFont (font);
            g.drawText (text, area, juce::Justification::centred, false);
        }
        // The result is the largest gap in one colour channel at one pixel, not an average, so a
        // single misplaced glyph shows. Callers take up to 3 as the same text and more than 30 as
        // a different one. Alpha is not compared.
        int worst = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto a = image.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()));
            }
        return worst;
    }

}

// An editor over an empty kit root and a store whose network is the test's.
struct KitBrowserFixture : EditorFixture
{
    // Redirects the shared library and catalogue into the temporary folder before a test opens the
    // editor, so what gets listed and fetched comes from the test. The editor is left for
    // openEditor, since some tests install or choose a kit first.
    KitBrowserFixture()
    {
        library->setRoot (temp / "Kits");
        catalogue->setRoot (temp / "Cache");
        catalogue->setCatalogueUrl (endpoint);
        // Answers in place of the network: the endpoint gets status 200 with the current
        // catalogueText, another address gets a default result. Both count in calls. The lock
        // guards the text and the counter, because a test may change or read them while a fetch is
        // under way.
        catalogue->setHttp ([this] (const juce::String& url) {
            const juce::ScopedLock sl (lock);
            ++calls;
            return url == endpoint ? StoreCatalogue::HttpResult { true, 200, StoreTest::bytesOf (catalogueText) }
                                   : StoreCatalogue::HttpResult {};
        });
    }

    // The order matters. The editor goes first, then the handler, which captures this fixture, and
    // then the wait gives the remaining holders time to let go: the catalogue down to the
    // fixture's own reference, the library to that one plus at most one more. The members the
    // handler uses are destroyed after this body, so a late call must not find them gone.
    ~KitBrowserFixture() override
    {
        editor.reset();
        catalogue->setHttp ({});
        KitTest::waitFor ([this] { return catalogue.getReferenceCount() == 1 && library.getReferenceCount() <= 2; }, 5000);
    }

    // Installs a kit folder as the kit's installation would, and lists it.
    void addKit (const KitTest::Kit& kit, const juce::String& id)
    {
        kit.writeFolder (library->getRoot(), id);
        library->rescan();
    }

    // Selects a profile without going through the browser: the library fills in the data and
    // labels, and the processor takes them. A failed ASSERT leaves this helper alone, so the
    // failure is recorded but the calling test runs on.
    void choose (const juce::String& kitId, const juce::String& profileId)
    {
        VellmoorAudioProcessor::ProfileData data;
        VellmoorAudioProcessor::ProfileLabels labels;
        juce::String error;
        ASSERT_TRUE (library->findProfile (kitId, profileId, data, labels));
        ASSERT_TRUE (processor->selectProfile (data, labels, error)) << error;
    }

    // Reaches through the editor, so it needs openEditor first and must not be used after
    // editor.reset().
    KitBrowser& browser() { return editor->kitBrowser; }

    // Gives the position in the model's present list, which is what kitCardRect and selectedKit
    // work with. Tests look it up instead of assuming an order, and should look again after the
    // list changes. A kit that isn't listed gives -1.
    int indexOf (const juce::String& kitId)
    {
        const auto& entries = browser().getModel().getEntries();
        for (int i = 0; i < (int) entries.size(); ++i)
            if (entries[(size_t) i].id == kitId)
                return i;
        return -1;
    }

    // Declared before the two shared pointers, so it is destroyed after them and the folder
    // outlives the fixture's hold on the objects that use it.
    KitTest::TempFolder temp;
    // A SharedResourcePointer gives its holders one common object, so roots and handlers set
    // through these two also apply to other code in the process that holds the same type.
    juce::SharedResourcePointer<KitLibrary> library;
    juce::SharedResourcePointer<StoreCatalogue> catalogue;
    const juce::String endpoint = "https://store.example/solivan/catalogue.json";
    // A valid catalogue with no kits, so a test that doesn't care about the store still gets a
    // good reply.
    juce::String catalogueText = R"({ "format": 1, "kits": [] })";
    juce::CriticalSection lock;
    int calls = 0;
};

TEST_F (KitBrowserFixture, KitsButtonOpensAndClosesTheBrowserAndEscapeClosesIt)
{
    auto& ui = openEditor();
    EXPECT_FALSE (browser().isVisible());
    // The button's callback is run directly, so no mouse event or message loop is needed to toggle
    // the browser.
    ui.kitsButton.onClick();
    EXPECT_TRUE (browser().isVisible());
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (262, 96, 648, 460));
    ui.kitsButton.onClick();
    EXPECT_FALSE (browser().isVisible());

    ui.kitsButton.onClick();
    EXPECT_TRUE (browser().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser().isVisible());
    // A key the browser has no use for must return false, so that it stays available to other
    // handlers.
    EXPECT_FALSE (browser().keyPressed (juce::KeyPress ('a')));
}

TEST_F (KitBrowserFixture, ChoosingAProfileSelectsItForTheProcessorUnlessItIsLearning)
{
    addKit (KitTest::Kit::make ("com.example.trio", "TRIO", "1.0", 3), "com.example.trio");
    openEditor();
    bool closedLater = false;
    std::function<void()> delayed;
    // Replaces the timer: the close is kept in delayed and run by hand further down, so the test
    // can look at the browser before and after it without waiting. The requested delay is checked
    // on the way.
    browser().afterDelay = [&] (int ms, std::function<void()> call) { EXPECT_EQ (ms, 250); delayed = std::move (call); };
    browser().onClosed = [&] { closedLater = true; };
    browser().open();
    const auto trio = indexOf ("com.example.trio");
    ASSERT_GE (trio, 0);

    // Learning comes first because a choice must be refused then. The labels have to stay those of
    // the built-in kit, and the error left here is what the later successful choice has to clear.
    processor->startLearn();
    browser().choose (trio, 1);
    EXPECT_EQ (browser().getModel().message, "FINISH LEARNING OR ANALYZING FIRST");
    EXPECT_TRUE (browser().getModel().messageIsError);
    EXPECT_EQ (processor->getCurrentLabels().kitId, processor->builtInLabels.kitId);
    processor->cancelLearn();

    // With three profiles the click on the kit's card only selects the kit, and the click on a
    // profile card makes the choice. Cards count from 0 and the kit's ids from 1, so card 1 gives
    // "p2".
    browser().clickAt (browser().getModel().kitCardRect (trio).getCentre());
    EXPECT_EQ (browser().getModel().selectedKit, trio);
    browser().clickAt (browser().getModel().profileCardRect (1).getCentre());
    EXPECT_EQ (processor->getCurrentLabels().kitId, "com.example.trio");
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p2");
    EXPECT_TRUE (browser().getModel().message.isEmpty()) << "a successful choice clears the error";
    EXPECT_TRUE (browser().isVisible()) << "it closes 250 ms later";
    ASSERT_TRUE (delayed != nullptr);
    delayed();
    EXPECT_FALSE (browser().isVisible());
    EXPECT_TRUE (closedLater);

    // A delayed close that fires after the browser is gone does nothing.
    browser().open();
    browser().choose (0, 0);
    // Destroys the browser while a close may still be due. The fixture's destructor resets the
    // editor again, which does nothing on an empty pointer.
    editor.reset();
    delayed();
}

TEST_F (KitBrowserFixture, AFlatListChoosesOnACardClickButNotTheActiveKitAgain)
{
    addKit (KitTest::Kit::make ("com.example.solo", "SOLO", "1.0", 1), "com.example.solo");
    openEditor();
    // Drops the delayed close, so the browser stays open for both clicks.
    browser().afterDelay = [] (int, std::function<void()>) {};
    browser().open();
    const auto builtIn = indexOf (processor->builtInLabels.kitId);
    const auto solo = indexOf ("com.example.solo");

    // Together with the marker in the labels this gives two signs of an unwanted selection: a
    // changed generation or an overwritten record count.
    const auto before = processor->learnGeneration.load();
    EngineTestSupport::editLabels (*processor, [] (auto& labels) { labels.records = -7; }); // a choice would overwrite it
    browser().clickAt (browser().getModel().kitCardRect (builtIn).getCentre());
    EXPECT_EQ (processor->getCurrentLabels().records, -7) << "the active kit is not chosen again";
    EXPECT_EQ (processor->learnGeneration.load(), before);

    // The contrast to the click above: a one-profile kit that is not active is chosen by its card
    // alone, with no profile card in between.
    browser().clickAt (browser().getModel().kitCardRect (solo).getCentre());
    EXPECT_EQ (processor->getCurrentLabels().kitId, "com.example.solo");
}

TEST_F (KitBrowserFixture, ADroppedKitInstallsWithItsMessageAndAskesBeforeReplacing)
{
    auto kit = KitTest::Kit::make ("com.example.drop", "DROPPED", "1.2", 3);
    const auto archive = kit.writeArchive (temp / "dropped.vkit");
    auto& ui = openEditor();

    ui.filesDropped ({ archive.getFullPathName() }, 400, 300);
    EXPECT_TRUE (browser().isVisible());
    EXPECT_TRUE (browser().getModel().installing);
    // The message names the file in upper case while the work is still going on; once it is done,
    // the kit's own name takes its place.
    EXPECT_EQ (browser().getModel().message, juce::String::fromUTF8 ("INSTALLING DROPPED.VKIT\xe2\x80\xa6"));
    // The drop returns before the installation has finished, so the outcome can be read only after
    // installing is cleared.
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser().getModel().installing; }));
    EXPECT_EQ (browser().getModel().message, "DROPPED INSTALLED");
    EXPECT_FALSE (browser().getModel().messageIsError);
    EXPECT_EQ (browser().getModel().selectedKit, indexOf ("com.example.drop"));

    // The same version again: the replace dialog, which takes every click.
    ui.filesDropped ({ archive.getFullPathName() }, 400, 300);
    // Kit and version are already there, so the drop stops at a pending question and nothing is
    // replaced until the dialog is answered.
    ASSERT_TRUE (KitTest::waitFor ([&] { return browser().getModel().pending.has_value(); }));
    EXPECT_TRUE (browser().getModel().message.isEmpty());
    // The point lies on the close button. With the dialog up, the click must not reach it.
    browser().clickAt ({ 620, 20 });
    EXPECT_TRUE (browser().isVisible()) << "the close button is under the dialog";
    const auto image = renderBrowser (browser());
    EXPECT_EQ (image.getPixelAt (170, 290), juce::Colour (0xFF2A2A2E)) << "the dialog body";

    browser().clickAt ({ 380, 265 }); // REPLACE
    EXPECT_FALSE (browser().getModel().pending.has_value());
    // Answering REPLACE starts a second installation, which has to be waited for like the first.
    // Its message speaks of an update even though the version is 1.2 both times.
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser().getModel().installing; }));
    EXPECT_EQ (browser().getModel().message, "DROPPED UPDATED TO 1.2");

    // A file that is not a kit: the reason, drawn in the error colour.
    const auto bad = temp / "bad.vkit";
    // Has the kit extension but plain text inside, so the refusal must come from reading the
    // content, not from the file name.
    bad.replaceWithText ("not a zip");
    ui.filesDropped ({ bad.getFullPathName() }, 400, 300);
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser().getModel().installing; }));
    EXPECT_EQ (browser().getModel().message, "THIS ISN'T A SOLIVAN KIT FILE");
    EXPECT_TRUE (browser().getModel().messageIsError);
    // The rectangle is the message strip along the bottom, from y 412 to 446. Any pixel there
    // close to the error red is enough, so the check doesn't depend on where the letters fall.
    EXPECT_TRUE (hasPixelNear (renderBrowser (browser()), { 20, 412, 608, 34 }, juce::Colour (0xFFFF6B6B), 8));

    // While a kit file is dragged over the editor, the prompt replaces the message.
    ui.fileDragEnter ({ archive.getFullPathName() }, 400, 300);
    EXPECT_TRUE (browser().getModel().dragHover);
    // The same search that found red a moment ago must now find none, which shows that the prompt
    // is drawn instead of the error and not on top of it.
    EXPECT_FALSE (hasPixelNear (renderBrowser (browser()), { 20, 412, 608, 34 }, juce::Colour (0xFFFF6B6B), 8));
    ui.fileDragExit ({ archive.getFullPathName() });
    EXPECT_FALSE (browser().getModel().dragHover);
}

TEST_F (KitBrowserFixture, ActiveLabelsAndTheirKerning)
{
    auto kit = KitTest::Kit::make ("com.example.soul", "SOUL TRIO", "1.0", 3);
    // The small "s" is there on purpose: the label must show the profile's name as written, not in
    // upper case.
    kit.profile (0).getDynamicObject()->setProperty ("name", "70s SOUL");
    addKit (kit, "com.example.soul");
    addKit (KitTest::Kit::make ("com.example.solo", "SOLO", "1.0", 1), "com.example.solo");
    openEditor();
    choose ("com.example.soul", "p1");
    browser().open();

    const auto& model = browser().getModel();
    const auto soul = indexOf ("com.example.soul");
    const auto label = juce::String::fromUTF8 ("ACTIVE \xc2\xb7 70s SOUL");
    // The text gets the button's width less 8 on each side. The reference must use the same area,
    // because centring in another width would shift the glyphs.
    auto area = KitBrowserModel::buttonOf (model.kitCardRect (soul)).withTrimmedLeft (8.0f).withTrimmedRight (8.0f);
    const auto font = [&] (float kerning) { return editor->fonts.get (8.5f, true, kerning); };
    auto image = renderBrowser (browser());
    EXPECT_LE (differenceFromText (image, area, label, font (0.06f), juce::Colours::white.withAlpha (0.5f)), 3);
    // The counter-check: the same words at the wider kerning must be clearly off, which proves
    // that the comparison above can tell the two spacings apart.
    EXPECT_GT (differenceFromText (image, area, label, font (0.22f), juce::Colours::white.withAlpha (0.5f)), 30);

    // The other kits offer USE.
    const auto solo = indexOf ("com.example.solo");
    area = KitBrowserModel::buttonOf (model.kitCardRect (solo)).withTrimmedLeft (8.0f).withTrimmedRight (8.0f);
    EXPECT_LE (differenceFromText (image, area, "USE", font (0.22f), juce::Colours::white), 3);

    // A one-profile active kit says ACTIVE, kerned 0.22.
    choose ("com.example.solo", "p1");
    // Drawn anew without reopening the browser, so the card must follow the processor's current
    // labels. The area is still SOLO's button, which read USE in the image before.
    image = renderBrowser (browser());
    EXPECT_LE (differenceFromText (image, area, "ACTIVE", font (0.22f), juce::Colours::white.withAlpha (0.5f)), 3);
}

TEST_F (KitBrowserFixture, StoreCardsOfferGetWithThePriceOrShowInstalled)
{
    // Shares its id with the catalogue's third entry, which is what makes that store card show
    // INSTALLED.
    addKit (KitTest::Kit::make ("com.example.owned", "OWNED", "1.0", 1), "com.example.owned");
    // One entry for each form of the button: an empty price gives plain "GET", "$9" gives "GET ·
    // $9", and the installed kit shows INSTALLED with its $5 left out.
    catalogueText = R"({ "format": 1, "kits": [
        { "id": "com.example.free", "name": "FREE", "meta": "m", "price": "", "page": "https://store.example/free" },
        { "id": "com.example.paid", "name": "PAID", "meta": "m", "price": "$9", "page": "https://store.example/paid" },
        { "id": "com.example.owned", "name": "OWNED", "meta": "m", "price": "$5", "page": "https://store.example/owned" } ] })";
    openEditor();
    juce::StringArray opened;
    // Collects the addresses, so a click opens no web page and the test can see exactly what would
    // have been opened.
    browser().openUrl = [&] (const juce::URL& url) { opened.add (url.toString (true)); };
    browser().open();
    browser().clickAt ({ 120, 50 });
    ASSERT_TRUE (KitTest::waitFor ([&] { return catalogue->getState() == StoreCatalogue::State::ready; }));
    // Passes the change on by hand, so the model takes over the fetched kits now and not whenever
    // the catalogue's own notification is delivered.
    browser().changeListenerCallback (&catalogue.get());

    const auto& model = browser().getModel();
    // The text area inside a card's button: 123 wide from 10 right of the card's edge, less 6 on
    // each side, so 111 wide, and from y 220 to 244.
    const auto buttonArea = [&] (int i) { return juce::Rectangle<float> (model.storeCardRect (i).getX() + 10.0f, 220, 123, 24).reduced (6.0f, 0.0f); };
    const auto font = editor->fonts.get (8.5f, true, 0.22f);
    auto image = renderBrowser (browser());
    EXPECT_LE (differenceFromText (image, buttonArea (0), "GET", font, juce::Colour (0xFF111111)), 3);
    EXPECT_LE (differenceFromText (image, buttonArea (1), juce::String::fromUTF8 ("GET \xc2\xb7 $9"), font, juce::Colour (0xFF111111)), 3);
    EXPECT_LE (differenceFromText (image, buttonArea (2), "INSTALLED", font, juce::Colours::white.withAlpha (0.5f)), 3);

    // The installed kit's button neither lights up nor opens its page.
    const auto before = renderBrowser (browser());
    browser().mouseMove (mouseAt (browser(), buttonArea (2).getCentre()));
    // The hit is still reported for an installed kit. What differs is the drawing and the click,
    // so those two are checked separately.
    EXPECT_EQ (model.hover, (KitBrowserModel::Hit { Kind::storeGetButton, 2 }));
    image = renderBrowser (browser());
    // Compares one pixel at the left end of the text area, halfway down the button (220 + 12),
    // where the centred word leaves the fill bare.
    EXPECT_EQ (image.getPixelAt ((int) buttonArea (2).getX(), 232), before.getPixelAt ((int) buttonArea (2).getX(), 232));
    browser().clickAt (buttonArea (2).getCentre());
    EXPECT_TRUE (opened.isEmpty());

    browser().mouseMove (mouseAt (browser(), buttonArea (1).getCentre()));
    // The hover colour is read at the left end, two rows below the button's top, away from the
    // label.
    EXPECT_EQ (renderBrowser (browser()).getPixelAt ((int) buttonArea (1).getX(), 222), juce::Colour (0xFFEDEDED));
    browser().clickAt (buttonArea (1).getCentre());
    EXPECT_EQ (opened, juce::StringArray { "https://store.example/paid" });
    // The click on GET also selects its card, besides opening the page.
    EXPECT_EQ (model.storeSelected, 1);
}

TEST_F (KitBrowserFixture, ThePillShowsMeasuredNamesWholeAndCutsOnlyTooLongOnes)
{
    // The pill's names are set through the labels below, but the kit behind the id is really
    // installed with three profiles, so the pill has a reason to show the profile.
    auto kit = KitTest::Kit::make ("com.example.names", "AB", "1.0", 3);
    kit.profile (0).getDynamicObject()->setProperty ("name", "LONG PROFILE NAME");
    addKit (kit, "com.example.names");
    auto& ui = openEditor();

    struct Case
    {
        juce::String kitName, profileName;
    };
    // Pairs of short and long names and of narrow and very wide letters, so a width guessed from
    // the number of characters would cut some of them.
    const Case cases[] = {
        { "AB", "LONG PROFILE NAME" }, { "SOLIVAN Demo", "WARM TAPE" }, { "70s SOUL", "W" },
        { "W", "MMMMMMMMMM" },
    };
    for (const auto& c : cases)
    {
        EngineTestSupport::editLabels (*processor, [&] (auto& labels) {
            labels.kitId = "com.example.names";
            labels.kitName = c.kitName;
            labels.profileName = c.profileName;
        });
        // The labels were changed behind the editor's back, so the pill is laid out by hand before
        // its names are read.
        ui.layoutKitPill();
        step();
        ASSERT_TRUE (ui.kitPill.showsProfile);
        const auto names = ui.kitPill.shownNames();
        EXPECT_EQ (names.first, c.kitName);
        EXPECT_EQ (names.second, c.profileName);
        // The right edge stays put whatever the names are; a longer text makes the pill grow to
        // the left.
        EXPECT_EQ (ui.kitPill.getRight(), 691);
    }

    // 72 and 104 characters, far more than fit, so the pill stops at its greatest width of 306 and
    // both names have to be shortened, not just one of them.
    EngineTestSupport::editLabels (*processor, [] (auto& labels) {
        labels.kitName = juce::String::repeatedString ("LONG KIT ", 8);
        labels.profileName = juce::String::repeatedString ("LONG PROFILE ", 8);
    });
    ui.layoutKitPill();
    step();
    EXPECT_EQ (ui.kitPill.getWidth(), 306);
    const auto names = ui.kitPill.shownNames();
    EXPECT_TRUE (names.first.endsWith ("...")) << names.first;
    EXPECT_TRUE (names.second.endsWith ("...")) << names.second;
}

TEST_F (KitBrowserFixture, ThePresetMenuListsTheKitsProfilesAndChoosesOne)
{
    addKit (KitTest::Kit::make ("com.example.trio", "Trio", "1.0", 3), "com.example.trio");
    auto& ui = openEditor();

    // Filled by makeKitMenu along with the menu. A row's id is its place in this list plus one, so
    // the list must be kept as long as the menu is in use.
    std::vector<KitLibrary::ProfileEntry> entries;
    EXPECT_EQ (ui.makeKitMenu (entries).getNumItems(), 0) << "the built-in kit has one profile";
    ui.showKitMenu();
    EXPECT_TRUE (browser().isVisible()) << "a one-profile kit opens the browser";
    browser().close();

    choose ("com.example.trio", "p2");
    step();
    auto menu = ui.makeKitMenu (entries);
    ASSERT_EQ (entries.size(), 3u);
    struct Row
    {
        int id;
        juce::String text;
        bool ticked, enabled, header, separator;
    };
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isTicked, item.isEnabled, item.isSectionHeader, item.isSeparator });
    }
    // One header, three profiles, a separator and the "All kits..." row.
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_TRUE (rows[0].header);
    EXPECT_EQ (rows[0].text, "TRIO PRESETS");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rows[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (rows[(size_t) i + 1].text, "Profile " + juce::String (i + 1));
        // "p2" was chosen above, so the tick belongs to the row with index 1 and to no other.
        EXPECT_EQ (rows[(size_t) i + 1].ticked, i == 1);
        EXPECT_TRUE (rows[(size_t) i + 1].enabled);
    }
    EXPECT_TRUE (rows[4].separator);
    // Set well apart from the profile rows, whose ids count up from 1, so the two kinds of row
    // can't be confused here.
    EXPECT_EQ (rows[5].id, 1000);
    EXPECT_EQ (rows[5].text, "All kits...");

    processor->startLearn();
    menu = ui.makeKitMenu (entries);
    int enabled = 0;
    // Rows without a positive id, such as the header and the separator, are left out of the count
    // because they can't be chosen.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        enabled += it.getItem().isEnabled && it.getItem().itemID > 0 ? 1 : 0;
    EXPECT_EQ (enabled, 1) << "only All kits... while learning";
    ui.choosePreset ("com.example.trio", entries[2]);
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p2") << "a choice while learning is ignored";
    processor->cancelLearn();

    ui.choosePreset ("com.example.trio", entries[2]);
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p3");
    // The key joins kit id and profile id and is current right after the choice, with no step() in
    // between.
    EXPECT_EQ (ui.getPillKey(), "com.example.trio/p3");

    // The kit went away while the menu was open: nothing changes.
    library->getRoot().getChildFile ("com.example.trio").deleteRecursively();
    library->rescan();
    // The entry is a copy from before the folder was deleted and still names a profile. The choice
    // has to be checked against the library as it is now, so "p3" stays.
    ui.choosePreset ("com.example.trio", entries[0]);
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p3");
}

// The kit menu on its own: which presets it offers, and whether a choice was taken.
TEST_F (KitBrowserFixture, TheKitMenuTakesAPresetOfAnInstalledKitOnlyWhileNothingIsMeasured)
{
    addKit (KitTest::Kit::make ("com.example.trio", "Trio", "1.0", 3), "com.example.trio");
    // Needs just the processor and the library; no editor is opened in this test.
    const KitMenu menu (*processor, *library);
    juce::LookAndFeel_V4 look;
    const juce::Font font (12.0f);

    std::vector<KitLibrary::ProfileEntry> entries;
    EXPECT_EQ (menu.make (entries, look, font).getNumItems(), 0);
    EXPECT_TRUE (entries.empty()) << "the built-in kit has one profile";

    // Only the id is filled in, so a choice must find the profile by its id and can't rely on the
    // entry's other fields.
    KitLibrary::ProfileEntry second;
    second.id = "p2";
    EXPECT_TRUE (menu.choose ("com.example.trio", second));
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p2");
    menu.make (entries, look, font);
    ASSERT_EQ (entries.size(), 3u);

    processor->startLearn();
    EXPECT_FALSE (menu.choose ("com.example.trio", entries[2])) << "not while learning";
    processor->cancelLearn();
    // The entry itself is good, so the refusal can only come from the kit's id. The next case
    // turns this round, with a known kit and an unknown profile.
    EXPECT_FALSE (menu.choose ("com.example.gone", entries[2])) << "not from a kit that is not installed";
    KitLibrary::ProfileEntry unknown;
    unknown.id = "p9";
    EXPECT_FALSE (menu.choose ("com.example.trio", unknown));
    // None of the three refusals may have changed the selection made at the start.
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p2");
    // The same entry that was refused during learning is now taken, so the refusal left nothing
    // behind.
    EXPECT_TRUE (menu.choose ("com.example.trio", entries[2]));
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p3");
}

TEST (ScreenMenu, OffersABounceAndRemovingALoadedSource)
{
    // Turns a menu into plain texts with " (off)" after a disabled row, so that wording, order and
    // state are compared in one go.
    const auto items = [] (const juce::PopupMenu& menu) {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
        return texts;
    };
    const auto bounce = juce::String::fromUTF8 ("Analyze a bounce\xe2\x80\xa6");
    // The first argument enables the bounce row, which is listed either way; the second adds the
    // row for removing the source.
    EXPECT_EQ (items (ScreenMenu::make (true, false)), juce::StringArray { bounce });
    EXPECT_EQ (items (ScreenMenu::make (true, true)), juce::StringArray (bounce, juce::String ("Remove source")));
    EXPECT_EQ (items (ScreenMenu::make (false, false)), juce::StringArray { bounce + " (off)" });
}

// The browser opens on the preset in use, even when it lies beyond the
// cards the strip shows, and the strip's arrows scroll it by a click.
TEST_F (KitBrowserFixture, OpensWithTheActivePresetInViewAndScrollsByItsArrows)
{
    addKit (KitTest::Kit::make ("com.example.five", "FIVE", "1.0", 5), "com.example.five");
    // Chosen before the editor exists, so the browser has to take the active preset from the
    // processor when it opens.
    choose ("com.example.five", "p5");
    openEditor();
    browser().open();
    const auto& model = browser().getModel();
    ASSERT_EQ (model.selectedKit, indexOf ("com.example.five"));
    const auto span = model.visibleProfileCards();
    // The span is half open and counts from 0, so "p5" is card 4 and is in view when first <= 4 <
    // end.
    EXPECT_TRUE (span.first <= 4 && 4 < span.end) << span.first << ".." << span.end;

    using Strip = KitBrowserModel::Strip;
    // False stands for the direction towards the first card. There must be hidden cards on that
    // side, or the arrow would have nothing to scroll.
    ASSERT_TRUE (model.hasMore (Strip::profiles, false));
    browser().clickAt (model.arrowRect (Strip::profiles, false).getCentre());
    EXPECT_EQ (model.visibleProfileCards().first, span.first - 1);
    EXPECT_EQ (processor->getCurrentLabels().profileId, "p5") << "an arrow chooses nothing";

    // The arrow is drawn where it is hit.
    const auto image = renderBrowser (browser());
    // The opposite arrow: after scrolling back by one, there is a card hidden beyond the end, so
    // this side has an arrow to draw.
    const auto c = model.arrowRect (Strip::profiles, true).getCentre();
    EXPECT_GT (image.getPixelAt ((int) c.x + 1, (int) c.y).getBrightness(), 0.8f) << "the chevron";
}

// Offline, the store says so and offers to try again, which fetches anew.
TEST_F (KitBrowserFixture, OfflineStoreTriesAgainOnAClick)
{
    {
        const juce::ScopedLock sl (lock);
        // The request itself still succeeds with status 200. It is the unreadable text that must
        // bring the store to its failed state.
        catalogueText = "not a catalogue";
    }
    openEditor();
    browser().open();
    browser().clickAt ({ 130.0f, 50.0f }); // the STORE tab
    ASSERT_TRUE (KitTest::waitFor ([this] { return catalogue->getState() == StoreCatalogue::State::failed; }));
    browser().repaint();
    ASSERT_EQ (browser().getModel().getStoreShows(), KitBrowserModel::StoreShows::failed);
    const auto retry = KitBrowserModel::retryButtonRect().getCentre();
    EXPECT_EQ (browser().hitAt (retry).kind, Kind::retryButton);
    EXPECT_EQ (browser().hitAt (KitBrowserModel::websiteButtonRect().getCentre()).kind, Kind::websiteButton);

    int before = 0;
    {
        const juce::ScopedLock sl (lock);
        // The good reply is put in place and the count read under one lock, so no request can slip
        // in between them.
        catalogueText = R"({ "format": 1, "kits": [] })";
        before = calls;
    }
    browser().clickAt (retry);
    ASSERT_TRUE (KitTest::waitFor ([this] { return catalogue->getState() == StoreCatalogue::State::ready; }));
    const juce::ScopedLock sl (lock);
    // A higher count shows that the ready state came from a new request after the click.
    EXPECT_GT (calls, before);
}
