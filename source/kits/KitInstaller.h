#pragma once

#include "KitManifest.h"
#include "KitRecords.h"

#include <functional>

// Installs kit archives into one kit root: every check of the archive runs
// before a byte is written, the kit is staged in a hidden folder beside the
// installed ones and moved into place in one step. Safe on any thread but
// the message thread (an installation blocks); installations of one kit id
// wait for each other, also across installers of the same root.
class KitInstaller
{
public:
    using Outcome = KitInstallOutcome;

    // Moves a folder; installation uses it for the steps that replace a kit.
    using FolderMover = std::function<bool (const juce::File& from, const juce::File& to)>;

    explicit KitInstaller (const juce::File& kitRoot);

    // Installs the archive; with reinstall, also over the same or a newer version.
    Outcome install (const juce::File& archive, bool reinstall) const;

    // Runs every check of an installation on an archive and writes nothing;
    // on failure the outcome carries the installation's message. With
    // checkSignature false the signature is not required.
    static bool check (const juce::File& archive, bool checkSignature, Outcome& outcome);

    // Repairs what an interrupted installation left in the root: an installed
    // copy moved aside whose replacement never arrived is moved back, and
    // staging folders nobody owns any more are removed.
    void repairRoot() const;

    // The outcome of an installation that could not start (no worker thread).
    static Outcome notStarted();

    // Replaces the folder move of every installer; an empty function restores
    // the plain move.
    static void setFolderMover (FolderMover mover);

private:
    struct ArchiveContents;

    static bool examine (const juce::File& archive, ArchiveContents& contents, Outcome& outcome, bool checkSignature);

    juce::File root;
};
