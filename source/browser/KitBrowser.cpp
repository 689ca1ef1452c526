/*
 * Turns clicks, keys and changes in the library or the store into calls on the model, the
 * processor and the kit library, then repaints. rebuild() fills the model; a mouse position
 * becomes a Hit through model.hitAt(), and handleClick() passes it to the method that acts on it.
 * Choosing a profile ends in processor.selectProfile() and a delayed close(), installing in a
 * callback that rebuilds before it reports. Kit indices count the model's entries and store
 * indices the catalogue's kits, so the two must not be mixed.
 */
#include "browser/KitBrowser.h"

#include "kits/OwnedWorkers.h"
#include "kits/StoreConfig.h"
#include "kits/StoreUrl.h"

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    KitBrowserModel::StoreShows showsFor (StoreCatalogue::State state)
    {
        if (state == StoreCatalogue::State::ready)
            return KitBrowserModel::StoreShows::ready;
        if (state == StoreCatalogue::State::failed)
            return KitBrowserModel::StoreShows::failed;
        // Any state other than ready or failed shows as loading, including one in which no fetch
        // has begun.
        return KitBrowserModel::StoreShows::loading;
    }
}

// The covers callback repaints, and that paint asks for the covers again and finds the finished
// one.
KitBrowser::KitBrowser (VellmoorAudioProcessor& p, FontFor f)
    : processor (p), fontFor (std::move (f)), covers ([this] { repaint(); })
{
    setName ("Kit browser");
    // The page opener, the delay and the profile maker are kept as function members, so callers go
    // through them and they can be replaced without touching the click code.
    openUrl = [] (const juce::URL& url) { StoreUrl::openPage (url.toString (true)); };
    afterDelay = [] (int ms, std::function<void()> call) { juce::Timer::callAfterDelay (ms, std::move (call)); };
    makeProfile = [] (const juce::Array<juce::File>& references, ReferenceProfile::Progress& made) {
        return ReferenceProfile::make (references, {}, {}, made, [] { return OwnedWorkers::shouldStop(); });
    };
    progressTimer.tick = [this] { updateProgress(); };
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    library->addChangeListener (this);
    catalogue->addChangeListener (this);
    rebuild();
}

KitBrowser::~KitBrowser()
{
    catalogue->removeChangeListener (this);
    library->removeChangeListener (this);
    // Cleared by hand so that callbacks still waiting see a null reference before the members are
    // destroyed.
    masterReference.clear();
}

//==============================================================================
void KitBrowser::rebuild()
{
    const auto kits = library->getKits();
    auto entries = KitBrowserModel::entriesFor (kits, processor.builtInLabels);
    // My profiles is appended after the other kits, so it does not shift their indices.
    entries.push_back (KitBrowserModel::myProfilesEntry (kits));
    model.setEntries (std::move (entries));
    readStore();
}

void KitBrowser::readStore()
{
    model.setStore (showsFor (catalogue->getState()), (int) catalogue->getKits().size());
}

void KitBrowser::open()
{
    rebuild();
    // With no active kit the index is -1 and entry 0 is selected instead. The test below then
    // compares 0 with -1 and fails, so no profile is marked as the active one.
    model.selectedKit = juce::jmax (0, activeKitIndex());
    // The browser opens on what is in use: its kit and its preset in view.
    int activeProfile = -1;
    if (model.selectedKit == activeKitIndex())
        if (const auto* entry = model.selectedEntry())
        {
            const auto profileId = processor.getCurrentLabels().profileId;
            for (int k = 0; k < (int) entry->profiles.size(); ++k)
                if (entry->profiles[(size_t) k].id == profileId)
                    activeProfile = k;
        }
    model.showSelected (activeProfile);
    setVisible (true);
    toFront (false);
    // JUCE expects a component to be on screen when it takes the focus, and a hidden parent can
    // prevent that even after setVisible (true).
    if (isShowing())
        grabKeyboardFocus();
    repaint();
}

void KitBrowser::close()
{
    // An unanswered replacement or question is dropped, so it does not reappear when the browser
    // is next opened.
    model.pending.reset();
    model.ask.reset();
    if (renameField != nullptr)
        renameField->setVisible (false);
    setVisible (false);
    // Covers nobody looks at any more are not fetched.
    catalogue->cancelImageFetches();
    if (onClosed)
        onClosed();
}

// Returns -1 when the processor's profile is missing or its kit is not among the entries. The
// result is only good until the next rebuild(), which may reorder them.
int KitBrowser::activeKitIndex() const
{
    if (processor.profileMissing.load())
        return -1;
    const auto kitId = processor.getCurrentLabels().kitId;
    const auto& entries = model.getEntries();
    for (int i = 0; i < (int) entries.size(); ++i)
        if (entries[(size_t) i].id == kitId)
            return i;
    return -1;
}

// Asks the library rather than the model's entries, so the answer does not depend on a rebuild()
// having run.
bool KitBrowser::isInstalled (const juce::String& kitId) const
{
    for (const auto& kit : library->getKits())
        if (kit.id == kitId)
            return true;
    return false;
}

juce::Image KitBrowser::coverFor (const Profile& profile, juce::Point<int> pixelSize)
{
    return covers.get (profile.art, profile.id, pixelSize, profile.targets);
}

//==============================================================================
void KitBrowser::showMessage (const juce::String& text, bool isError)
{
    model.showMessage (text, isError);
    repaint();
}

void KitBrowser::setDragHover (bool hovering)
{
    model.dragHover = hovering;
    repaint();
}

void KitBrowser::choose (int kitIndex, int profileIndex)
{
    const auto& entries = model.getEntries();
    if (kitIndex < 0 || kitIndex >= (int) entries.size())
        return;
    // Taken as a copy because a rebuild() replaces the model's entries, which would leave a
    // reference dangling.
    const auto entry = entries[(size_t) kitIndex];
    if (profileIndex < 0 || profileIndex >= (int) entry.profiles.size())
        return;

    if (processor.isBusy())
    {
        showMessage ("Finish learning or analyzing first", true);
        return;
    }

    VellmoorAudioProcessor::ProfileData data;
    VellmoorAudioProcessor::ProfileLabels labels;
    // The built-in kit's data comes straight from the processor; other kits are read through the
    // library, which can fail.
    if (entry.builtIn)
    {
        data = processor.builtInProfile;
        labels = processor.builtInLabels;
    }
    else if (! library->findProfile (entry.id, entry.profiles[(size_t) profileIndex].id, data, labels))
    {
        showMessage ("That profile can't be read", true);
        return;
    }

    juce::String error;
    if (! processor.selectProfile (data, labels, error))
    {
        showMessage (error, true);
        return;
    }

    model.clearMessage();
    repaint();
    juce::WeakReference<KitBrowser> weak (this);
    // The browser stays up for 250 ms after a choice. If it was closed by hand in that time, the
    // visibility test keeps onClosed from running a second time.
    afterDelay (250, [weak] {
        if (weak != nullptr && weak->isVisible())
            weak->close();
    });
}

void KitBrowser::pressKitButton (int kitIndex)
{
    if (kitIndex < 0 || kitIndex >= (int) model.getEntries().size())
        return;
    model.selectKit (kitIndex);
    // Pressing the button of the kit in use only selects it; for another kit the first profile is
    // loaded too. A kit without profiles stops at the range check in choose().
    if (kitIndex != activeKitIndex())
        choose (kitIndex, 0);
    repaint();
}

void KitBrowser::pressStoreGet (int storeIndex)
{
    const auto kits = catalogue->getKits();
    if (storeIndex < 0 || storeIndex >= (int) kits.size())
        return;
    model.selectStoreKit (storeIndex);
    const auto& kit = kits[(size_t) storeIndex];
    // The page address comes from the catalogue, so it is checked before it is opened. An
    // installed kit is only selected.
    if (! isInstalled (kit.id) && StoreUrl::isValid (kit.page) && openUrl)
        openUrl (juce::URL (kit.page));
    repaint();
}

void KitBrowser::chooseKitFile()
{
    // Kits usually arrive in Downloads; without that folder the chooser
    // opens in the home folder, with no file name typed in.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto downloads = home.getChildFile ("Downloads");
    // Kept in a member because launchAsync() returns at once and the chooser has to live until its
    // callback has run.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose an expansion kit to install",
                                                       downloads.isDirectory() ? downloads : home, "*.vkit", true);
    juce::WeakReference<KitBrowser> weak (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [weak] (const juce::FileChooser& chooser) {
                                  const auto file = chooser.getResult();
                                  // A cancelled chooser gives an empty file, which fails this
                                  // test, so nothing is installed. The first try passes false for
                                  // reinstall; only a confirmed replacement passes true.
                                  if (weak != nullptr && file.existsAsFile())
                                      weak->install (file, false);
                              });
}

void KitBrowser::install (const juce::File& file, bool reinstall)
{
    model.pending.reset();
    model.installing = true;
    model.showMessage ("Installing " + file.getFileName() + ellipsis, false);
    repaint();

    juce::WeakReference<KitBrowser> weak (this);
    library->installAsync (file, reinstall, [weak, file] (const KitLibrary::InstallOutcome& outcome) {
        if (weak == nullptr)
            return;
        auto& self = *weak;
        const bool changed = outcome.status == KitLibrary::InstallOutcome::Status::installed
                             || outcome.status == KitLibrary::InstallOutcome::Status::updated;
        // The rebuild comes first so that the model already holds the new kit when
        // installFinished() is told about it. After a failure the entries stay as they are and the
        // last argument is false.
        if (changed)
            self.rebuild();
        self.model.installFinished (file, outcome, changed && self.isInstalled (outcome.kitId));
        self.repaint();
    });
}

//==============================================================================
void KitBrowser::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = model.hitAt (e.position);
    // Repaints only when the pointer reaches a different target, not on every pixel of movement.
    if (hit != model.hover)
    {
        model.hover = hit;
        repaint();
    }
    setMouseCursor (hit.kind != HitKind::nothing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void KitBrowser::mouseExit (const juce::MouseEvent&)
{
    model.hover = {};
    repaint();
}

void KitBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = model.hitAt (e.position);
    const auto* entry = model.selectedEntry();
    // Only a popup click on a profile of a local entry opens the menu; any other click,
    // right-clicks included, goes on to handleClick(). The index is checked against the selected
    // entry because it is used to read its profiles.
    if (e.mods.isPopupMenu() && hit.kind == HitKind::profileCard && entry != nullptr && entry->local
        && hit.index < (int) entry->profiles.size())
    {
        showProfileMenu (entry->profiles[(size_t) hit.index].id);
        return;
    }
    handleClick (hit);
}

// Cases that break reach the repaint at the end. Cases that return skip it, so the method they
// call has to repaint if it changes what is drawn.
void KitBrowser::handleClick (Hit hit)
{
    switch (hit.kind)
    {
        case HitKind::closeButton: close(); return;
        case HitKind::kitButton: pressKitButton (hit.index); return;
        case HitKind::storeGetButton: pressStoreGet (hit.index); return;
        case HitKind::dropZone: chooseKitFile(); return;
        case HitKind::websiteButton:
            if (openUrl)
                openUrl (juce::URL (StoreConfig::websiteUrl));
            return;
        case HitKind::kitsTab: model.setView (KitBrowserModel::View::kits); break;
        case HitKind::retryButton:
            catalogue->refresh();
            // Read again after refresh() so the view shows the state it left; later changes arrive
            // through changeListenerCallback().
            readStore();
            break;
        case HitKind::storeTab:
        case HitKind::moreKitsCard:
            model.setView (KitBrowserModel::View::store);
            catalogue->refresh();
            readStore();
            break;
        case HitKind::myProfilesButton: chooseReferences(); return;
        case HitKind::myProfilesMenu:
        {
            // The menu is asynchronous and may be answered after the browser is gone. JUCE reports
            // a dismissed menu as result 0.
            juce::WeakReference<KitBrowser> weak (this);
            makeMyProfilesMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                                [weak] (int result) {
                                                    if (weak != nullptr)
                                                        weak->handleMyProfilesMenu (result);
                                                });
            return;
        }
        case HitKind::cancelAsk: answerAsk (false); return;
        case HitKind::confirmAsk: answerAsk (true); return;
        case HitKind::kitCard:
            // An empty My profiles entry has nothing to choose from, so its card goes straight to
            // picking references.
            if (hit.index == model.localEntry() && model.getEntries()[(size_t) hit.index].profiles.empty())
            {
                model.selectKit (hit.index);
                chooseReferences();
                break;
            }
            model.selectKit (hit.index);
            // When model.flat() holds, the click also loads the kit's first profile, unless that
            // kit is already in use.
            if (model.flat() && hit.index != activeKitIndex())
                choose (hit.index, 0);
            break;
        case HitKind::profileCard: choose (model.selectedKit, hit.index); break;
        case HitKind::cancelReplace:
            model.pending.reset();
            model.clearMessage();
            break;
        case HitKind::confirmReplace:
        {
            // Copied before the reset, which destroys the file held in pending. This case relies
            // on pending being set whenever the confirm button can be hit.
            const auto file = model.pending->file;
            model.pending.reset();
            install (file, true);
            break;
        }
        case HitKind::storeCard: model.selectStoreKit (hit.index); break;
        // For the two strip arrows hit.index carries a Strip value, not a position in a list.
        case HitKind::stripBack: model.scroll ((KitBrowserModel::Strip) hit.index, -1); break;
        case HitKind::stripOn: model.scroll ((KitBrowserModel::Strip) hit.index, 1); break;
        case HitKind::nothing: break;
    }
    repaint();
}

void KitBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    model.wheel (wheel.deltaX, wheel.deltaY, e.position.y);
    repaint();
}

bool KitBrowser::keyPressed (const juce::KeyPress& key)
{
    // An open question takes Escape first and is answered with no, so the same key press does not
    // also close the browser.
    if (key == juce::KeyPress::escapeKey && model.ask.has_value())
    {
        answerAsk (false);
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

// Serves both the library and the catalogue. The sender can be ignored because rebuild() reads the
// kits and ends with readStore().
void KitBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuild();
    repaint();
}
