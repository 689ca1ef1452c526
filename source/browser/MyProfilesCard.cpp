// The kit browser's My profiles card: profiles made from the user's own
// reference tracks (dropped on the card or chosen), analysed on the kit
// library's worker, and renamed or deleted from the card's menu.
#include "browser/KitBrowser.h"

#include "kits/MyProfiles.h"
#include "kits/OwnedWorkers.h"

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const juce::String spacedDot = juce::String::fromUTF8 (" \xc2\xb7 ");
    constexpr int progressHz = 15;
    constexpr int addTracksItem = 1;
    constexpr int firstProfileItem = 100; // then rename and delete for each profile in turn

    // Judges by the extension alone, in any letter case, so "Track.WAV" passes. The file isn't
    // opened here, and one that can't be measured comes back later as a failure in the result.
    bool isReference (const juce::String& path)
    {
        const auto ext = juce::File (path).getFileExtension().toLowerCase();
        return ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac";
    }

    juce::String plural (int n, const char* one, const char* many)
    {
        return juce::String (n) + " " + (n == 1 ? one : many);
    }
}

// Starts a make and returns true once it is running. A second make is refused while one runs,
// since making and progress describe a single one. The interface state is set before the launch,
// the worker measures and saves, and makeFinished clears the state again.
bool KitBrowser::addReferences (const juce::StringArray& paths)
{
    if (model.making.has_value())
    {
        showMessage ("A profile is being made; add these when it is done", true);
        return false;
    }

    juce::Array<juce::File> references;
    // Files of other kinds are left out without a word as long as one usable track remains.
    for (const auto& path : paths)
        if (isReference (path))
            references.add (juce::File (path));
    if (references.isEmpty())
    {
        showMessage ("My profiles are made from WAV, AIFF or FLAC files", true);
        return false;
    }

    // Shared with the worker, which writes to it while updateProgress reads it. The worker's
    // lambda holds its own pointer, so the object survives when makeFinished resets this one or
    // the browser goes away.
    progress = std::make_shared<ReferenceProfile::Progress>();
    progress->count = references.size();
    KitBrowserModel::Making making { references.size(), 0, 0.0f, {} };
    for (const auto& r : references)
        making.names.add (r.getFileName());
    model.making = making;
    model.selectKit (model.localEntry());
    // Scrolls right just far enough to make the card the fourth visible column: a card in column 5
    // needs a scroll of at least 2. clampScrolls then brings the value back within the list.
    model.kitScroll = juce::jmax (model.kitScroll, model.columnOfEntry (model.localEntry()) - 3);
    model.clampScrolls();
    model.showMessage ("Making a profile from " + plural (references.size(), "track", "tracks") + ellipsis, false);
    repaint();

    struct Made
    {
        ReferenceProfile::Result result;
        juce::String id, error;
    };
    auto made = std::make_shared<Made>();
    const auto folder = library->getMyProfilesFolder();
    // The folder, the make function and the progress are copied to locals so that the worker's
    // lambda doesn't touch the browser. If the browser is gone at the end, the profile is still
    // saved and just the report is dropped.
    auto make = makeProfile;
    auto shared = progress;
    juce::WeakReference<KitBrowser> weak (this);
    const auto launched = library->changeMyProfilesAsync (
        [made, references, folder, make, shared] {
            made->result = make (references, *shared);
            if (made->result.outcome != ReferenceProfile::Outcome::made)
                return;
            // The profile is named after the tracks that counted, so the failed ones are taken out
            // first.
            juce::Array<juce::File> counted (references);
            for (const auto& failure : made->result.failures)
                counted.removeFirstMatchingValue (failure.file);
            auto profile = made->result.profile;
            profile.id = {};
            profile.name = MyProfiles::nameForReferences (counted);
            // The id is cleared above and read back after add() succeeds. An id left empty is how
            // makeFinished knows that nothing was saved.
            if (MyProfiles::add (folder, profile, false, made->error))
                made->id = profile.id;
            made->result.profile = profile;
        },
        [weak, made, references] {
            if (weak != nullptr)
                weak->makeFinished (references, made->result, made->id, made->error);
        });

    if (! launched)
    {
        // Without a worker the finishing lambda won't report, so makeFinished is called directly
        // to undo the making state set above.
        makeFinished (references, {}, {}, "no worker could start");
        return false;
    }
    progressTimer.startTimerHz (progressHz);
    return true;
}

void KitBrowser::updateProgress()
{
    // The timer stops itself when no make is left to follow.
    if (! model.making.has_value() || progress == nullptr)
    {
        progressTimer.stopTimer();
        return;
    }
    auto& making = *model.making;
    // Keeps the index usable for making.names: with 3 tracks it stays within 0 to 2.
    const auto reference = juce::jlimit (0, juce::jmax (0, making.count - 1), progress->reference.load());
    const auto overall = progress->overall();
    // Saves repaints for changes too small to see. The comparison is with the last value shown, so
    // small steps add up: 0.400 to 0.403 is skipped, and 0.406 is then painted.
    if (reference == making.reference && std::abs (overall - making.overall) < 0.005f)
        return;
    making.reference = reference;
    making.overall = overall;
    repaint();
}

// The order matters: the making state goes first, then rebuild() refreshes the entries, and the
// local entry is looked up after that because its index may have changed.
void KitBrowser::makeFinished (const juce::Array<juce::File>& references, const ReferenceProfile::Result& result,
                               const juce::String& madeId, const juce::String& writeError)
{
    progressTimer.stopTimer();
    progress.reset();
    model.making.reset();
    rebuild();
    model.selectKit (model.localEntry());

    // The first reference that did not count is named with its reason.
    juce::String skipped;
    if (! result.failures.empty())
    {
        const auto& first = result.failures.front();
        skipped = first.file.getFileName() + ": " + first.reason;
        if (result.failures.size() > 1)
            skipped += " (and " + juce::String ((int) result.failures.size() - 1) + " more)";
    }

    // Without an id there are three reports: the profile was made but couldn't be written, no
    // track could be measured and the first reason is known, or the plain message.
    if (madeId.isEmpty())
    {
        if (result.outcome == ReferenceProfile::Outcome::made)
            showMessage ("The profile can't be saved: " + writeError, true);
        else if (result.outcome == ReferenceProfile::Outcome::noneMeasured && skipped.isNotEmpty())
            showMessage ("No profile made" + spacedDot + skipped, true);
        else
            showMessage ("No profile made", true);
        return;
    }

    // Scrolls so that the new profile is the third card shown: index 5 gives a scroll of 3, and
    // index 1 gives 0.
    const auto& entries = model.getEntries();
    const auto local = model.localEntry();
    if (local >= 0)
        for (int i = 0; i < (int) entries[(size_t) local].profiles.size(); ++i)
            if (entries[(size_t) local].profiles[(size_t) i].id == madeId)
                model.profileScroll = juce::jmax (0, i - 2);
    model.clampScrolls();

    const auto counted = result.profile.records;
    auto line = "Made " + result.profile.name + " from " + juce::String (counted);
    if (skipped.isNotEmpty())
        showMessage (line + " of " + juce::String (references.size()) + spacedDot + skipped, true);
    else
        showMessage (line + (counted == 1 ? " track" : " tracks"), false);
}

void KitBrowser::chooseReferences()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    // The chooser is kept in a member because it has to outlive this function while its dialog is
    // open. Cancelling gives an empty list and does nothing.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose tracks to match to", music, "*.wav;*.aif;*.aiff;*.flac", true);
    juce::WeakReference<KitBrowser> weak (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [weak] (const juce::FileChooser& chooser) {
                                  juce::StringArray paths;
                                  for (const auto& file : chooser.getResults())
                                      if (file.existsAsFile())
                                          paths.add (file.getFullPathName());
                                  if (weak != nullptr && ! paths.isEmpty())
                                      weak->addReferences (paths);
                              });
}

//==============================================================================
juce::PopupMenu KitBrowser::makeMyProfilesMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLook);
    menu.addItem (addTracksItem, "Add tracks" + ellipsis, ! model.making.has_value());
    const auto local = model.localEntry();
    if (local < 0)
        return menu;
    const auto& profiles = model.getEntries()[(size_t) local].profiles;
    if (! profiles.empty())
        menu.addSeparator();
    for (int i = 0; i < (int) profiles.size(); ++i)
    {
        juce::PopupMenu one;
        one.setLookAndFeel (menuLook);
        one.addItem (firstProfileItem + 2 * i, "Rename" + ellipsis);
        one.addItem (firstProfileItem + 2 * i + 1, "Delete");
        menu.addSubMenu (profiles[(size_t) i].name, one);
    }
    return menu;
}

void KitBrowser::handleMyProfilesMenu (int result)
{
    if (result == addTracksItem)
    {
        chooseReferences();
        return;
    }
    const auto local = model.localEntry();
    if (local < 0 || result < firstProfileItem)
        return;
    const auto& profiles = model.getEntries()[(size_t) local].profiles;
    // Reverses the numbering of makeMyProfilesMenu: 105 is 5 past the first item, so index 2, and
    // the odd remainder means delete. The range check covers a list that became shorter while the
    // menu was open.
    const auto index = (result - firstProfileItem) / 2;
    if (index >= (int) profiles.size())
        return;
    const auto id = profiles[(size_t) index].id;
    if ((result - firstProfileItem) % 2 == 0)
        askRename (id);
    else
        askDelete (id);
}

// The same choices for one profile, on a right click of its card.
void KitBrowser::showProfileMenu (const juce::String& profileId)
{
    // The lambda keeps the id, not a position. If the profile has gone by the time an item is
    // picked, localProfile finds nothing and no dialog opens.
    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLook);
    menu.addItem (1, "Rename" + ellipsis);
    menu.addItem (2, "Delete");
    juce::WeakReference<KitBrowser> weak (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(), [weak, profileId] (int result) {
        if (weak == nullptr)
            return;
        if (result == 1)
            weak->askRename (profileId);
        else if (result == 2)
            weak->askDelete (profileId);
    });
}

//==============================================================================
const KitBrowser::Profile* KitBrowser::localProfile (const juce::String& profileId) const
{
    // The pointer leads into the model's entries, so it must not be kept across a rebuild. Callers
    // copy the id and name into the ask.
    const auto local = model.localEntry();
    if (local >= 0)
        for (const auto& p : model.getEntries()[(size_t) local].profiles)
            if (p.id == profileId)
                return &p;
    return nullptr;
}

void KitBrowser::askRename (const juce::String& profileId)
{
    const auto* p = localProfile (profileId);
    if (p == nullptr)
        return;

    model.ask = KitBrowserModel::Ask { KitBrowserModel::Ask::Kind::rename, p->id, p->name };
    // The field is made on first use and then kept, so each later call just sets its place, text
    // and visibility.
    if (renameField == nullptr)
    {
        renameField = std::make_unique<juce::TextEditor> ("Profile name");
        renameField->setFont (font (12.0f, true, 0.02f));
        renameField->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        renameField->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        renameField->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        renameField->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        renameField->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        renameField->setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.25f));
        renameField->setInputRestrictions (MyProfiles::maxNameLength);
        renameField->setIndents (8, 7);
        renameField->onReturnKey = [this] { answerAsk (true); };
        renameField->onEscapeKey = [this] { answerAsk (false); };
        addChildComponent (*renameField);
    }
    renameField->setBounds (188, 202, 272, 28);
    renameField->setText (p->name, false);
    renameField->selectAll();
    renameField->setVisible (true);
    // JUCE expects a component to be showing before it takes the keyboard focus.
    if (isShowing())
        renameField->grabKeyboardFocus();
    repaint();
}

void KitBrowser::askDelete (const juce::String& profileId)
{
    if (const auto* p = localProfile (profileId))
    {
        model.ask = KitBrowserModel::Ask { KitBrowserModel::Ask::Kind::remove, p->id, p->name };
        repaint();
    }
}

void KitBrowser::answerAsk (bool confirmed)
{
    if (! model.ask.has_value())
        return;
    // The ask and the typed name are copied before the dialog is closed, because reset() destroys
    // the original and the worker needs both later. With no ask open the function has already
    // returned, so a second answer does nothing.
    const auto ask = *model.ask;
    const auto newName = renameField != nullptr ? renameField->getText() : juce::String();
    model.ask.reset();
    if (renameField != nullptr)
        renameField->setVisible (false);
    if (isShowing())
        grabKeyboardFocus();
    repaint();
    if (! confirmed)
        return;

    if (ask.kind == KitBrowserModel::Ask::Kind::rename && MyProfiles::cleanName (newName).isEmpty())
    {
        showMessage ("A profile needs a name", true);
        return;
    }

    auto error = std::make_shared<juce::String>();
    const auto folder = library->getMyProfilesFolder();
    juce::WeakReference<KitBrowser> weak (this);
    library->changeMyProfilesAsync (
        [ask, newName, folder, error] {
            if (ask.kind == KitBrowserModel::Ask::Kind::rename)
                MyProfiles::rename (folder, ask.profileId, newName, *error);
            else
                MyProfiles::remove (folder, ask.profileId, *error);
        },
        [weak, error] {
            if (weak != nullptr)
                weak->changeFinished (*error);
        });
}

void KitBrowser::changeFinished (const juce::String& error)
{
    // Rebuilds after a failure too, so the cards show what is in the folder either way.
    rebuild();
    if (error.isNotEmpty())
        showMessage (error, true);
    else
    {
        model.clearMessage();
        repaint();
    }
}

//==============================================================================
// Reference tracks dragged over the browser belong to the My profiles card;
// kit archives go on to the editor, which installs them.
bool KitBrowser::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One reference track among the files is enough to claim the drag, but just in the kits view
    // with no dialog open. Without any track the answer is false.
    for (const auto& f : files)
        if (isReference (f))
            return model.view == KitBrowserModel::View::kits && ! model.pending.has_value() && ! model.ask.has_value();
    return false;
}

void KitBrowser::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragMove (files, x, y);
}

void KitBrowser::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto hit = model.hitAt ({ (float) x, (float) y });
    const auto local = model.localEntry();
    const bool over = local >= 0 && hit.index == local
                      && (hit.kind == HitKind::kitCard || hit.kind == HitKind::myProfilesButton || hit.kind == HitKind::myProfilesMenu);
    // Moves arrive in quick succession, so a repaint is asked for when the highlight changes and
    // not on every one.
    if (over != model.referenceDragHover)
    {
        model.referenceDragHover = over;
        repaint();
    }
}

void KitBrowser::fileDragExit (const juce::StringArray&)
{
    model.referenceDragHover = false;
    repaint();
}

void KitBrowser::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The position is tested once more at the drop, then the flag is read and cleared, so the
    // card's highlight is gone before addReferences starts. A drop elsewhere gets a hint instead.
    fileDragMove (files, x, y);
    const bool over = model.referenceDragHover;
    model.referenceDragHover = false;
    if (over)
        addReferences (files);
    else
        showMessage ("Drop tracks on My profiles to match to them", false);
    repaint();
}
