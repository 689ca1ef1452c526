#pragma once

#include "artwork/KitArtwork.h"
#include "artwork/MotionLayer.h"
#include "artwork/StaticLayer.h"
#include "artwork/SunburstArt.h"
#include "browser/KitBrowser.h"
#include "editor/AnalysisHold.h"
#include "editor/EditorStyle.h"
#include "editor/Fonts.h"
#include "editor/KitMenu.h"
#include "editor/Readouts.h"
#include "editor/ScreenLayout.h"
#include "editor/ScreenOverlay.h"
#include "editor/ScreenMenu.h"
#include "engine/PluginProcessor.h"
#include "kits/KitLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The plug-in window: a fixed 940 x 600 face that polls the processor on a
// 30 Hz timer and repaints only when what it shows has changed.
class VellmoorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::FileDragAndDropTarget,
                                     public juce::TooltipClient,
                                     public juce::Timer,
                                     public juce::ChangeListener
{
public:
    // What the screen area shows, and one row of a screen.
    using Screen = EditorScreen;
    using Line = ScreenLine;

    using Fonts = EditorFonts;

    // A button's drop shadow, blurred once per size instead of on every paint.
    class ShadowCache
    {
    public:
        void draw (juce::Graphics&, juce::Component& owner, const juce::Path& shape);

    private:
        juce::Image image;
    };

    // The invisible AMOUNT knob that handles the mouse; the editor draws it.
    class AmountControl : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit AmountControl (VellmoorAudioProcessor&);
        ~AmountControl() override;

        bool hitTest (int x, int y) override;
        float get() const;
        void set (float value);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        // Arrows nudge AMOUNT by 1, Page Up and Down by 10, Home and End go to 0 and 100.
        bool keyPressed (const juce::KeyPress&) override;
        void paint (juce::Graphics&) override; // the focus ring only: the editor draws the knob
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

        // Called first on every press, before the press reads the value.
        std::function<void()> onPress;

    private:
        juce::RangedAudioParameter* parameter = nullptr;
        float dragStart = 0.0f;
        bool gestureOpen = false;
    };

    // The text entry that replaces the knob's value while a number is typed.
    // It looks like the value it covers (its font, centred, on a rounded
    // field) and reports a click anywhere outside it, so the editor can
    // commit and close it as it does on Return or when focus leaves.
    class AmountEntry : public juce::TextEditor, private juce::Timer
    {
    public:
        explicit AmountEntry (const Fonts&);
        ~AmountEntry() override;

        // Shows the value selected, with keyboard focus.
        void open (int value);
        // True once the text differs from what open() put there, or was typed
        // over: an untouched entry has nothing to commit.
        bool wasEdited() const;

        std::function<void()> onClickOutside;

        void visibilityChanged() override;
        void resized() override;

    private:
        struct Look : juce::LookAndFeel_V4
        {
            void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
            void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        };

        struct OutsideClicks : juce::MouseListener
        {
            explicit OutsideClicks (AmountEntry& e) : entry (e) {}
            void mouseDown (const juce::MouseEvent&) override;
            AmountEntry& entry;
        };

        // Where the window system hands focus over later than asked, the
        // entry asks again for a moment rather than open without it.
        void timerCallback() override;

        Look look;
        OutsideClicks outsideClicks { *this };
        juce::String openedText;
        bool typed = false;
        int focusAttempts = 0;
    };

    // A 36 x 36 disc with a stroked icon, used in the header bar.
    class RoundButton : public juce::Button
    {
    public:
        RoundButton (const juce::String& name, juce::Path icon);
        void paintButton (juce::Graphics&, bool over, bool down) override;

        juce::Path icon;
        bool on = false;

    private:
        ShadowCache shadow;
    };

    // Repaints the screen area when what moves on it by itself (the level
    // bars, the spinners) has moved since the last repaint.
    class ScreenMotion
    {
    public:
        // True when key differs from the last one: the caller repaints.
        bool moved (juce::uint32 key);
        int repaintCount() const { return repaints; }

    private:
        juce::uint32 last = 0;
        int repaints = 0;
    };

    // The pill-shaped button of a screen.
    class ScreenButton : public juce::Button
    {
    public:
        ScreenButton (const juce::String& text, bool secondary, const Fonts&);
        float preferredWidth() const;
        void paintButton (juce::Graphics&, bool over, bool down) override;

        const bool secondary;

    private:
        const Fonts& fonts;
    };

    // "LEARN AGAIN" beside the CLAMP pill on the ready screen.
    class LearnAgainPill : public juce::Button
    {
    public:
        explicit LearnAgainPill (const Fonts&);
        static float widthFor (const Fonts&);
        void paintButton (juce::Graphics&, bool over, bool down) override;

    private:
        const Fonts& fonts;
    };

    // The small cross after the source name in the footer. A first click
    // asks: the cross becomes "REMOVE?", and only a second click removes.
    class RemoveButton : public juce::Button
    {
    public:
        explicit RemoveButton (const Fonts&);
        void paintButton (juce::Graphics&, bool over, bool down) override;
        float askingWidth() const;

        bool asking = false;
        static constexpr double askMs = 3000.0; // how long the question stands

    private:
        const Fonts& fonts;
    };

    // Names the current kit (and its profile when the kit has several).
    class KitPill : public juce::Button
    {
    public:
        KitPill (const Fonts&, VellmoorAudioProcessor&);
        void paintButton (juce::Graphics&, bool over, bool down) override;
        // Where the names start and how much width they may take.
        float namesLeft() const;
        float nameSpace() const;
        // The kit name and the profile name as drawn (the second is empty
        // unless the profile shows), each cut with "..." only when too long.
        std::pair<juce::String, juce::String> shownNames() const;
        // Room the names need beyond the layout's margins, so a measured name fits.
        static constexpr float endRoom = 3.0f;

        bool showsProfile = false;
        // The small label before the names: "DEV KIT" for a development kit.
        juce::String label = "KIT";

    private:
        const Fonts& fonts;
        VellmoorAudioProcessor& processor;
        ShadowCache shadow;
    };

    class TooltipLook : public juce::LookAndFeel_V4
    {
    public:
        explicit TooltipLook (const Fonts&);
        juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    private:
        const Fonts& fonts;
    };

    // The look of the preset menu and the screen menu.
    class MenuLook : public juce::LookAndFeel_V4
    {
    public:
        explicit MenuLook (const Fonts&);
        juce::Font getPopupMenuFont() override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName,
                                                    const juce::PopupMenu::Options&) override;
        // Items leave a gap between the tick and the text, and the menu a
        // margin above its header.
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;
        int getPopupMenuBorderSize() override { return menuMargin; }
        static constexpr int menuMargin = 5;
        static constexpr int tickGap = 6;

    private:
        const Fonts& fonts;
    };

    // The clock defaults to the system's millisecond counter.
    explicit VellmoorAudioProcessorEditor (VellmoorAudioProcessor&, std::function<double()> clock = {});
    ~VellmoorAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::String getTooltip() override;
    static juce::String tooltipAt (juce::Point<int> position);
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Tab with no control focused reaches the first control (Shift+Tab the last).
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    // Screens and status texts
    Screen computeScreen (float& listened) const;
    static std::vector<Line> linesFor (Screen s) { return ScreenLayout::linesFor (s); }
    static std::vector<float> layOut (const std::vector<Line>& lines) { return ScreenLayout::layOut (lines); }
    double stepDoneAt (int step) const { return hold.stepDoneAt (step); }
    using StepMark = AnalysisHold::StepMark;
    AnalysisHold::StepMarks stepMarks() const; // the step list's marks at this moment
    const AnalysisHold& analysisHold() const { return hold; }
    void drawScreenOverlay (juce::Graphics&) const;
    juce::uint32 screenMotionKey() const;
    void drawHeaderStatus (juce::Graphics&) const;
    void drawFooter (juce::Graphics&) const;
    void layoutScreenButtons();
    static juce::Rectangle<float> footerCentre();

    // Kit pill
    void layoutKitPill();
    static juce::String fitText (juce::String text, const juce::Font& font, float limit);
    juce::PopupMenu makeKitMenu (std::vector<KitLibrary::ProfileEntry>& entries);
    void showKitMenu();
    void choosePreset (const juce::String& kitId, const KitLibrary::ProfileEntry& entry);

    // The screen area's right-click menu and the bounce it can load.
    void showScreenMenu (juce::Point<int> position);
    void chooseBounce();
    void analyseBounce (const juce::File& file);
    // The file the cannot-read screen names, and why it could not be read.
    std::pair<juce::String, juce::String> unreadFile() const;

    // Amount
    // Where the knob's value is written: a double-click there types a value.
    static bool isValueRegion (juce::Point<int> position);
    // AMOUNT as the window writes it: the nearest whole number, halves away
    // from zero (73.5 reads 74), for the knob's text and the entry alike.
    static int shownAmount (float raw);
    void openAmountEntry();
    void closeAmountEntry (bool commit);
    void drawKnobDynamic (juce::Graphics&, float amount01) const;

    // Readouts and clamp
    static float tabularWidth (const juce::String& text, const juce::Font& font, float tracking);
    // How far to move a tabular text so that its ink, rather than its
    // cells, is centred: a narrow "1" leaves its cell half empty.
    static float tabularInkShift (const juce::String& text, const juce::Font& font, float tracking);
    static float drawTabular (juce::Graphics&, const juce::String& text, const juce::Font& font, juce::Colour colour,
                              float centreX, juce::Rectangle<float> area, float tracking);
    static void drawText (juce::Graphics&, const juce::String& text, const juce::Font& font, juce::Colour colour,
                          juce::Rectangle<float> area, juce::Justification justification);
    static juce::String readoutText (float db);
    static juce::String outputText (float db);
    std::array<juce::String, 3> readoutTexts() const { return readouts.texts(); } // TONE, WIDTH, OUTPUT
    void drawReadouts (juce::Graphics& g) const { readouts.draw (g); }
    void drawClamp (juce::Graphics& g) const { readouts.drawClamp (g); }

    // The ring that shows which control the keyboard reaches, drawn inside
    // the control's own bounds.
    static void drawFocusRing (juce::Graphics&, juce::Rectangle<float> area, float cornerRadius);

    // Icons (12 x 12 grid, stroked)
    static void strokeIcon (juce::Graphics&, const juce::Path& path, juce::Rectangle<float> area, juce::Colour colour);
    static juce::Path powerIcon();
    static juce::Path kitsIcon();
    static juce::Path uploadIcon();
    static juce::Path waveformIcon();
    static juce::Path exclamationIcon();

    // Artwork: the editor's face of the artwork parts, drawn into the screen.
    using Lights = ::Lights;
    void buildStaticLayer() { staticLayer.build(); }
    void buildMotionTextures() { motion.buildMotionTextures(); }
    void reloadArtwork();
    void drawArtFrames (juce::Graphics& g, float position) const { motion.drawArtFrames (g, Geo::screen, artwork, position); }
    void drawArtwork (juce::Graphics& g, float blurPx) const { artwork.drawArtwork (g, Geo::screen, blurPx); }

    // The analysis steps' display name of the current profile.
    juce::String comparingName() const;

    // What the window shows, as the last timer step read it.
    Screen getScreen() const { return screen; }
    bool showsSource() const { return hasSource; }
    bool showsBypassed() const { return bypassed; }
    bool showsInputMuted() const { return inputMutedShown; }
    bool showsDragHover() const { return audioDragHover; }
    bool showsDropRejected() const { return dropRejected; }
    const juce::String& getSourceName() const { return sourceName; }
    const VellmoorAudioProcessor::ProfileLabels& getLabels() const { return labels; }
    const Readouts& getReadouts() const { return readouts; }
    // The kit and profile the pill was last laid out for.
    const juce::String& getPillKey() const { return pillKey; }
    // The note that a bundled kit has arrived, and when it has faded.
    const juce::String& getArrivalText() const { return arrivalText; }
    double getArrivalEnd() const { return arrivalEnd; }
    // How often the whole window, and the screen area for its motion, were repainted.
    int fullRepaintCount() const { return fullRepaints; }
    int screenRepaintCount() const { return screenMotion.repaintCount(); }

    //==============================================================================
    // Members, in the order in which they are built.
    VellmoorAudioProcessor& processor;
    Fonts fonts;
    AmountControl knob;
    AmountEntry amountEntry;
    RoundButton bypassButton;
    RoundButton kitsButton;
    RoundButton loadButton;
    RemoveButton removeButton;
    KitPill kitPill;
    LearnAgainPill learnAgainPill;
    ScreenButton learnButton;
    ScreenButton cancelButton;
    ScreenButton stopButton;
    ScreenButton browseKitsButton; // the missing kit's way to the kit browser
    ScreenButton chooseFileButton; // another bounce, after one could not be read
    KitBrowser kitBrowser;

private:
    juce::SharedResourcePointer<KitLibrary> kitLibrary;
    KitMenu kitMenu { processor, *kitLibrary };

public:

    SunburstArt sunburst;
    KitArtwork artwork;
    MotionLayer motion;

private:
    // The clock of the timer step and the analysis hold, in milliseconds;
    // replaceable so the hold can be stepped through deterministically.
    std::function<double()> clock;
    double previousStepTime = 0.0;

    // The displayed state, copied from the processor on each timer step.
    Screen screen = Screen::idle;
    float amount = 0.0f;
    bool hasSource = false;
    bool bypassed = false;
    float analysisProgress = 0.0f;
    float listenSeconds = 0.0f;
    float listenProgress = 0.0f;
    bool learning = false;
    juce::String sourceName;
    VellmoorAudioProcessor::ProfileLabels labels;
    int kitProfileCount = 1;

public:
    // True while the app that hosts the editor mutes its audio input (the
    // standalone app's feedback guard); empty in a plug-in host.
    std::function<bool()> inputMuted;

private:
    bool inputMutedShown = false;

    bool audioDragHover = false;
    bool dropRejected = false;
    juce::String rejectedName; // the dropped file that was not there

    AnalysisHold hold;

    // The one-time note that a bundled kit has arrived, how long it shows,
    // and when it fades.
    static constexpr double arrivalNoteMs = 4000.0;
    juce::String arrivalText;
    double arrivalEnd = 0.0;
    void noteBundledArrival();

    juce::uint32 displaySignature = 0;
    int fullRepaints = 0;
    ScreenMotion screenMotion;
    ScreenOverlay overlay { fonts };
    Readouts readouts { fonts };

    TooltipLook tooltipLook;

public:
    MenuLook menuLook;

private:
    ScreenMenu screenMenu;
    juce::String pillKey;

public:
    juce::TooltipWindow tooltipWindow;

    juce::Image logoImage;
    StaticLayer staticLayer;

private:
    double now() const { return clock(); }
    void readDisplayState();
    juce::uint32 computeSignature() const;
    void placeRemoveButton();
    void removeSourceNow();
    double removeAskedAt = 0.0;
    void repaintScreen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellmoorAudioProcessorEditor)
};
