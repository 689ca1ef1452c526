#pragma once

#include "browser/CoverCache.h"
#include "browser/KitBrowserModel.h"
#include "engine/PluginProcessor.h"
#include "engine/ReferenceProfile.h"
#include "kits/KitLibrary.h"
#include "kits/StoreCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The overlay of the editor in which the user sees the installed kits and
// their profiles, chooses one, installs a kit archive and browses the store.
// It is drawn in its own 648 x 460 space; what it shows lives in the model.
class KitBrowser : public juce::Component, public juce::ChangeListener, public juce::FileDragAndDropTarget
{
public:
    using Entry = KitBrowserModel::Entry;
    using Profile = KitBrowserModel::Profile;
    using Pending = KitBrowserModel::Pending;
    using Hit = KitBrowserModel::Hit;
    using HitKind = KitBrowserModel::HitKind;
    using FontFor = std::function<juce::Font (float height, bool bold, float kerning)>;

    KitBrowser (VellmoorAudioProcessor&, FontFor fontFor);
    ~KitBrowser() override;

    void rebuild();
    void open();
    void close();

    int activeKitIndex() const;
    bool isInstalled (const juce::String& kitId) const;

    // The cover of a profile at a size in pixels, or a null image while it is
    // being made (the browser repaints once it is there).
    juce::Image coverFor (const Profile& profile, juce::Point<int> pixelSize);
    bool coversPending() const { return covers.isBusy(); }

    void chooseKitFile();
    void choose (int kitIndex, int profileIndex);
    void pressKitButton (int kitIndex);
    void pressStoreGet (int storeIndex);
    void install (const juce::File& file, bool reinstall);
    void showMessage (const juce::String& text, bool isError);
    void setDragHover (bool hovering);

    //==============================================================================
    // My profiles: profiles made here from reference tracks (MyProfilesCard.cpp)

    // Makes a profile from the audio files among these, off the message
    // thread; the card shows its progress. False when one is being made.
    bool addReferences (const juce::StringArray& paths);
    void chooseReferences();
    bool isMaking() const { return model.making.has_value(); }
    juce::PopupMenu makeMyProfilesMenu() const;
    void handleMyProfilesMenu (int result);
    // The dialog that renames or deletes a profile of My profiles.
    void askRename (const juce::String& profileId);
    void askDelete (const juce::String& profileId);
    void answerAsk (bool confirmed);
    juce::TextEditor* getRenameField() const { return renameField.get(); }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The look of the browser's popup menus; the default look when null.
    juce::LookAndFeel* menuLook = nullptr;
    // Makes a profile (on the library's worker); replaceable so a snapshot
    // can hold a make half way. Default: ReferenceProfile::make.
    std::function<ReferenceProfile::Result (const juce::Array<juce::File>&, ReferenceProfile::Progress&)> makeProfile;

    // What a click at a point of the browser does (mouseDown's action).
    void clickAt (juce::Point<float> point) { handleClick (model.hitAt (point)); }

    const KitBrowserModel& getModel() const { return model; }
    Hit hitAt (juce::Point<float> point) const { return model.hitAt (point); }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Opens a web page; empty disables every link. Set to open store pages
    // without a shell.
    std::function<void (const juce::URL&)> openUrl;
    // Called after the browser hides.
    std::function<void()> onClosed;
    // Runs after the delay on the message thread; replaceable so tests can
    // run delayed closes at once. Default: juce::Timer::callAfterDelay.
    std::function<void (int milliseconds, std::function<void()>)> afterDelay;

private:
    void readStore();
    void handleClick (Hit hit);
    void paintKits (juce::Graphics&);
    void paintProfiles (juce::Graphics&);
    void paintStore (juce::Graphics&);
    void paintStripArrows (juce::Graphics&);
    void paintDropZone (juce::Graphics&);
    void paintReplaceDialog (juce::Graphics&);
    void paintMyProfilesCard (juce::Graphics&, juce::Rectangle<float> card, int entryIndex, int activeIndex);
    void paintAskDialog (juce::Graphics&);
    void makeFinished (const juce::Array<juce::File>& references, const ReferenceProfile::Result& result,
                       const juce::String& madeId, const juce::String& writeError);
    void changeFinished (const juce::String& error);
    void showProfileMenu (const juce::String& profileId);
    void updateProgress();
    const Profile* localProfile (const juce::String& profileId) const; // of My profiles
    juce::Font font (float height, bool bold, float kerning) const { return fontFor (height, bold, kerning); }

    VellmoorAudioProcessor& processor;
    juce::SharedResourcePointer<KitLibrary> library;
    juce::SharedResourcePointer<StoreCatalogue> catalogue;
    FontFor fontFor;
    std::unique_ptr<juce::FileChooser> fileChooser;
    KitBrowserModel model;
    CoverCache covers;
    std::shared_ptr<ReferenceProfile::Progress> progress;
    struct ProgressTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };
    ProgressTimer progressTimer;
    std::unique_ptr<juce::TextEditor> renameField;
    juce::Image shadowImage;
    float shadowScale = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KitBrowser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitBrowser)
};
