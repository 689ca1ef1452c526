// solivan apply: a saved correction applied to other files (stems, alternate
// mixes) without measuring them, through the same processBlock as match.
#include "Commands.h"
#include "CorrectionTool.h"

#include <iomanip>

namespace
{
    bool applyTo (const Correction& correction, const BandLayout& layout, const CorrectionTool::Amounts amounts,
                  const juce::String& inPath, const juce::File& out, const juce::String& shownOut)
    {
        const auto in = EngineTool::fileFromArgument (inPath);
        if (EngineTool::isSameFile (in, out))
        {
            std::cerr << "OUT must not be IN: " << shownOut << " would overwrite " << inPath << "\n";
            return false;
        }
        auto reader = EngineTool::openInput (in, inPath);
        if (reader == nullptr)
            return false;

        auto local = correction;
        CorrectionTool::resolveForRate (layout, reader->sampleRate, local);
        CorrectionTool::Renderer renderer (layout, reader->sampleRate, juce::jmin (2, (int) reader->numChannels), local,
                                           amounts);
        if (! EngineTool::render ([&renderer] (juce::AudioBuffer<float>& bus) { renderer.process (bus); }, *reader, out,
                                  shownOut))
            return false;

        std::cout << std::fixed << std::setprecision (1) << "wrote " << shownOut << " from " << inPath << " at tone "
                  << amounts.tone << ", width " << amounts.width;
        if (std::abs (correction.sampleRate - reader->sampleRate) > 0.5)
            std::cout << " (solved at " << correction.sampleRate << " Hz, solved again for " << reader->sampleRate << " Hz)";
        std::cout << "; output level match " << renderer.outputGainDb() << " dB\n";
        return true;
    }
}

int runApplyCommand (const juce::StringArray& applyArgs)
{
    auto args = applyArgs;
    CorrectionTool::Options shares;
    if (! CorrectionTool::takeOptions (args, shares, CorrectionTool::Command::apply))
        return Exit::usage;

    juce::StringArray paths;
    juce::String outPath, outDirPath;
    bool hasAmount = false;
    float amount = 100.0f;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--amount")
        {
            if (i + 1 >= args.size() || ! EngineTool::parseAmount (args[++i], amount))
            {
                std::cerr << "--amount takes a number from 0 to 100\n";
                return Exit::usage;
            }
            hasAmount = true;
        }
        else if (a == "--out" && i + 1 < args.size() && outPath.isEmpty())
            outPath = args[++i];
        else if (a == "--out-dir" && i + 1 < args.size() && outDirPath.isEmpty())
            outDirPath = args[++i];
        else if (a.startsWith ("--"))
        {
            printUsage (std::cerr);
            return Exit::usage;
        }
        else
            paths.add (a);
    }

    // C.json and at least one input; one output file for one input, or a folder.
    const bool outputOk = outPath.isNotEmpty() ? (outDirPath.isEmpty() && paths.size() == 2) : outDirPath.isNotEmpty();
    if (paths.size() < 2 || ! outputOk)
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    Correction correction;
    juce::String error;
    if (! CorrectionFile::load (EngineTool::fileFromArgument (paths[0]), correction, error))
    {
        std::cerr << "cannot use correction " << paths[0] << ": " << error << "\n";
        return Exit::failed;
    }
    BandLayout layout;
    if (! CorrectionTool::layoutFor (correction, layout))
    {
        std::cerr << "cannot use correction " << paths[0] << ": it was solved for other bands\n";
        return Exit::failed;
    }

    // The file's amounts, unless the command line says otherwise.
    if (! hasAmount)
    {
        amount = correction.amount;
        if (! shares.hasTone)
            shares.tone = correction.toneAmount;
        if (! shares.hasWidth)
            shares.width = correction.widthAmount;
        shares.hasTone = shares.hasWidth = true;
    }
    const auto amounts = shares.amounts (amount);

    if (outPath.isNotEmpty())
    {
        const auto out = EngineTool::fileFromArgument (outPath);
        if (EngineTool::formatForOutput (out) == nullptr)
        {
            std::cerr << "cannot write " << outPath << ": OUT must end in .wav, .flac or .aiff\n";
            return Exit::failed;
        }
        return applyTo (correction, layout, amounts, paths[1], out, outPath) ? Exit::ok : Exit::failed;
    }

    const auto dir = EngineTool::fileFromArgument (outDirPath);
    if (! dir.isDirectory())
    {
        std::cerr << "cannot write into " << outDirPath << ": no such folder\n";
        return Exit::failed;
    }
    int failures = 0;
    for (int i = 1; i < paths.size(); ++i)
    {
        const auto name = EngineTool::fileFromArgument (paths[i]).getFileName();
        auto out = dir.getChildFile (name);
        if (EngineTool::formatForOutput (out) == nullptr)
            out = out.withFileExtension ("wav");
        if (! applyTo (correction, layout, amounts, paths[i], out, out.getFullPathName()))
            ++failures;
    }
    return failures == 0 ? Exit::ok : Exit::failed;
}
