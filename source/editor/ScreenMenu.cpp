/*
 * Builds the right-click menu, leaving its display to the caller, and opens a chooser for a
 * bounce.
 */
#include "editor/ScreenMenu.h"

const char* const ScreenMenu::bouncePatterns = "*.wav;*.aif;*.aiff;*.flac";

juce::PopupMenu ScreenMenu::make (bool canAnalyse, bool hasSource)
{
    juce::PopupMenu menu;
    menu.addItem (analyseBounce, juce::String::fromUTF8 ("Analyze a bounce\xe2\x80\xa6"), canAnalyse);
    if (hasSource)
        menu.addItem (removeSource, "Remove source");
    return menu;
}

void ScreenMenu::chooseBounce (std::function<void (const juce::File&)> onChosen)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // launchAsync returns at once, so the chooser is a member to outlive this call; a second call
    // replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Choose a bounce of your track", home, bouncePatterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [onChosen] (const juce::FileChooser& c) {
                              const auto file = c.getResult();
                              // A cancelled chooser gives an empty File, which fails
                              // existsAsFile().
                              if (file.existsAsFile() && onChosen)
                                  onChosen (file);
                          });
}
