/*
 * Gives the snapshot a kit library and a store of its own, then draws the editor with its kit
 * browser, store view or preset menu showing. prepare pins the shared library and catalogue in
 * `held`, points both at the stage's folder and answers fetches from memory; render drives the
 * stage's editor and fills the image; finish wakes blocked work and lets the pins go. One event,
 * releaseFetches, blocks both the store's fetch and the replaced profile make, so whatever is
 * shown in progress stays that way until finish.
 */
#include "SnapshotBrowser.h"

#include "kits/MyProfiles.h"
#include "kits/StoreConfig.h"

#include <atomic>

namespace
{
    using SnapshotScenes::waitFor;

    // Held fetches (the loading store) wait on this until the tool ends.
    juce::WaitableEvent releaseFetches { true };

    // The shared library and catalogue keep the settings made here only while
    // someone holds them, so the snapshot holds them until it is done.
    struct Held
    {
        juce::SharedResourcePointer<KitLibrary> library;
        juce::SharedResourcePointer<StoreCatalogue> catalogue;
    };
    std::unique_ptr<Held> held;

    // Lays a popup menu out as JUCE does (items stacked inside its border,
    // each at its ideal size, at least minWidth wide) and draws it with the
    // menu's own look, so the menu can be looked at without a desktop window.
    juce::Image renderMenu (const juce::PopupMenu& menu, juce::LookAndFeel& look, int minWidth, float scale)
    {
        const auto options = juce::PopupMenu::Options();
        const auto border = look.getPopupMenuBorderSizeWithOptions (options);

        struct Row
        {
            const juce::PopupMenu::Item* item;
            int height;
        };
        // Two passes: the widest item sets every row's width, so nothing can be drawn until all
        // are measured. The rows point at items inside `menu`, which must outlive them.
        std::vector<Row> rows;
        // Both are unscaled: a border of 2 and two items 24 high give 2 * 2 + 48 = 52, and at
        // scale 2 an image 104 pixels high.
        int width = minWidth, height = border * 2;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, -1, w, h, options);
            width = juce::jmax (width, w + border * 2);
            rows.push_back ({ &item, h });
            height += h;
        }

        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        look.drawPopupMenuBackgroundWithOptions (g, width, height, options);
        int y = border;
        for (const auto& row : rows)
        {
            const juce::Rectangle<int> area (border, y, width - border * 2, row.height);
            const auto& item = *row.item;
            if (item.isSectionHeader)
                look.drawPopupMenuSectionHeaderWithOptions (g, area, item.text, options);
            else
                look.drawPopupMenuItemWithOptions (g, area, false, item, options);
            y += row.height;
        }
        return image;
    }
}

// The match is exact, case included. The fetch and render compare these strings again without an
// error branch: an unknown name would be fetched as failed but waited for as loading.
bool SnapshotBrowser::validStoreState (const juce::String& name)
{
    return name == "idle" || name == "loading" || name == "ready" || name == "failed";
}

// After a false return `held` is still set and workers may be running, so the caller owes a finish
// call either way.
bool SnapshotBrowser::prepare (SnapshotScenes::Stage& stage, const Options& options, juce::String& error)
{
    held = std::make_unique<Held>();
    auto& library = held->library;
    auto& catalogue = held->catalogue;
    library->setRoot (stage.folder.getChildFile ("Kits"));
    catalogue->setRoot (stage.folder.getChildFile ("Cache"));
    catalogue->setCatalogueUrl (StoreConfig::catalogueUrl);

    juce::MemoryBlock body;
    if (options.view == "store" && options.storeState == "ready" && ! options.catalogue.loadFileAsData (body))
    {
        error = "the store needs a readable --catalogue file";
        return false;
    }
    const auto state = options.storeState;
    const juce::String endpoint (StoreConfig::catalogueUrl);
    catalogue->setHttp ([state, body, endpoint] (const juce::String& url) {
        StoreCatalogue::HttpResult result;
        if (url != endpoint)
            return result; // covers show their placeholder
        // Idle blocks as loading does. When finish signals, the fetch returns the default result,
        // the same one a failed store gets at once.
        if (state == "loading" || state == "idle")
            releaseFetches.wait (-1);
        else if (state == "ready")
            result = { true, 200, body };
        return result;
    });

    for (const auto& file : options.myProfiles)
    {
        ProfileData profile;
        if (! ProfileData::parse (file.loadFileAsString(), profile, error))
        {
            error = file.getFileName() + ": " + error;
            return false;
        }
        profile.id = {};
        if (! MyProfiles::add (library->getMyProfilesFolder(), profile, false, error))
            return false;
    }
    library->rescanMyProfiles();

    if (options.kit != juce::File())
    {
        std::atomic<bool> done { false };
        KitLibrary::InstallOutcome outcome;
        library->installAsync (options.kit, false, [&] (const KitLibrary::InstallOutcome& o) { outcome = o; done = true; });
        // The statuses are compared by their order: up to and including `updated` is a success, so
        // a new status has to go on the right side of it.
        if (! waitFor ([&] { return done.load(); }, 60000) || outcome.status > KitLibrary::InstallOutcome::Status::updated)
        {
            error = "the kit did not install: " + outcome.message;
            return false;
        }

        KitLibrary::ProfileData data;
        KitLibrary::ProfileLabels labels;
        const auto kits = library->getKits();
        juce::String selectError;
        // Evaluated left to right, so front() is reached only on non-empty lists. Only
        // selectProfile fills selectError; if an earlier test fails, the message ends without a
        // reason.
        if (kits.empty() || kits.front().profiles.empty()
            || ! library->findProfile (kits.front().id, kits.front().profiles.front().id, data, labels)
            || ! stage.processor->selectProfile (data, labels, selectError))
        {
            error = "the kit's first profile cannot be chosen " + selectError;
            return false;
        }
    }
    return true;
}

// Needs the editor that Stage::enter makes. With neither a view nor a menu asked for, the result
// is the plain editor.
bool SnapshotBrowser::render (SnapshotScenes::Stage& stage, const Options& options, float scale, juce::Image& image,
                              juce::String& error)
{
    auto& editor = *stage.editor;
    juce::SharedResourcePointer<StoreCatalogue> catalogue;
    editor.timerCallback();

    if (options.view.isNotEmpty())
    {
        editor.kitBrowser.open();
        if (options.view == "store")
        {
            // Opening the store view starts its refresh, so an idle catalogue
            // turns loading at once; both draw the same line.
            editor.kitBrowser.clickAt ({ 120.0f, 50.0f }); // the STORE tab
            const auto expected = options.storeState == "ready"    ? StoreCatalogue::State::ready
                                  : options.storeState == "failed" ? StoreCatalogue::State::failed
                                                                   : StoreCatalogue::State::loading;
            if (! waitFor ([&] { return catalogue->getState() == expected; }, 10000))
            {
                error = "the store did not reach " + options.storeState + " (" + catalogue->getFailure() + ")";
                return false;
            }
        }
        if (options.making > 0)
        {
            // The make is held half way through its second reference (or
            // its only one) until the snapshot is done.
            auto& browser = editor.kitBrowser;
            browser.makeProfile = [] (const juce::Array<juce::File>& references, ReferenceProfile::Progress& progress) {
                // An index from 0: five references give jmin (1, 4) = 1, the second; a single one
                // gives jmin (1, 0) = 0.
                progress.reference = juce::jmin (1, references.size() - 1);
                progress.fraction = 0.5f;
                releaseFetches.wait (-1);
                ReferenceProfile::Result result;
                result.outcome = ReferenceProfile::Outcome::cancelled;
                return result;
            };
            juce::StringArray references;
            for (int i = 1; i <= options.making; ++i)
                references.add (stage.folder.getChildFile ("Reference " + juce::String (i) + ".wav").getFullPathName());
            browser.addReferences (references);
            const auto expected = juce::jmin (1, options.making - 1);
            if (! waitFor ([&] { return browser.getModel().making.has_value() && browser.getModel().making->reference == expected
                                        && browser.getModel().making->overall > 0.0f; },
                           10000))
            {
                error = "the make did not start";
                return false;
            }
        }
        // Covers are made on workers: one paint asks for them, then they arrive.
        editor.kitBrowser.createComponentSnapshot (editor.kitBrowser.getLocalBounds(), true, scale);
        // The outcome is ignored: after 10 s the picture is taken with the covers that have
        // arrived.
        waitFor ([&] { return ! editor.kitBrowser.coversPending(); }, 10000);
        waitFor ([] { return false; }, 50); // the covers' repaint messages
    }

    image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

    if (options.menu)
    {
        std::vector<KitLibrary::ProfileEntry> entries;
        const auto menu = editor.makeKitMenu (entries);
        if (entries.empty())
        {
            error = "the current kit has one profile, so the pill opens no menu (install a kit with --kit)";
            return false;
        }
        // Drawn at the same scale as the editor's image, whose pixels are already scaled: a pill
        // at x = 400 puts the menu at 800 when the scale is 2.
        const auto menuImage = renderMenu (menu, editor.menuLook, editor.kitPill.getWidth(), scale);
        juce::Graphics g (image);
        g.drawImageAt (menuImage, juce::roundToInt ((float) editor.kitPill.getX() * scale),
                       juce::roundToInt ((float) editor.kitPill.getBottom() * scale));
    }
    return true;
}

void SnapshotBrowser::finish()
{
    // The event is made with manual reset and nothing resets it, so one signal frees every waiter
    // and later waits return at once. It has to come before the wait below, as a blocked fetch
    // would keep the catalogue loading.
    releaseFetches.signal();
    if (held != nullptr)
    {
        auto& catalogue = held->catalogue;
        // A count of 1 is the pointer in `held` itself. The editor must already be gone, since its
        // browser holds the store too; otherwise this runs for its full 10 s. After that the pins
        // are dropped regardless.
        waitFor ([&] { return catalogue->getState() != StoreCatalogue::State::loading && catalogue.getReferenceCount() <= 1; }, 10000);
    }
    held.reset();
}
