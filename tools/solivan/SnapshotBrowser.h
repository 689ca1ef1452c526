#pragma once

#include "SnapshotScenes.h"

// The kit browser, its store view and the preset menu for `solivan snapshot`.
// Kits are installed into a kit root of the stage's own and the store reads a
// catalogue file through a stand-in network, so nothing of the user's is
// read or written.
namespace SnapshotBrowser
{
    struct Options
    {
        juce::String view;               // "", "kits" or "store"
        juce::String storeState = "ready"; // idle, loading, ready or failed
        juce::File catalogue;            // the catalogue the store serves when ready
        juce::File kit;                  // a kit archive installed first; its first profile is chosen
        bool menu = false;               // the preset menu open under the kit pill
        juce::Array<juce::File> myProfiles; // profile files put into the snapshot's own My profiles
        int making = 0;                  // a make of this many references shown half way through its second
    };

    bool validStoreState (const juce::String& name);

    // Before the editor opens: kit root, catalogue and the kit.
    bool prepare (SnapshotScenes::Stage&, const Options&, juce::String& error);

    // The editor with the browser or the menu as asked, at a scale.
    bool render (SnapshotScenes::Stage&, const Options&, float scale, juce::Image& image, juce::String& error);

    // Lets go of the stand-in network and waits for the store's workers, so
    // that no fetch outlives the stage. Call it once the editor is gone.
    void finish();
}
