#include "HostFormats.h"

#include <cstring>

namespace HostFormats
{
    namespace
    {
        // One hosting format of each kind for the whole run: LV2 hosting reads
        // every bundle on its search path when it is made, and the plug-ins it
        // loads need it to outlive them.
        struct Formats
        {
            // LV2 hosting searches the user's ~/.lv2 first, a scratch folder in
            // these tests (see main), so a link to the build's bundle there is
            // found before any installed copy. Searching the build folder after
            // the fact would set lilv's search path a second time, and lilv
            // never frees the first.
            static bool linkBuildBundle()
            {
                const juce::File bundle (SOLIVAN_LV2_BUNDLE_PATH);
                const auto link = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                      .getChildFile (".lv2")
                                      .getChildFile (bundle.getFileName());
                return link.getParentDirectory().createDirectory() && (link.exists() || bundle.createSymbolicLink (link, false));
            }

            const bool linked = linkBuildBundle();
            juce::VST3PluginFormat vst3;
            juce::LV2PluginFormat lv2;
        };

        std::unique_ptr<Formats>& instance()
        {
            static std::unique_ptr<Formats> formats;
            return formats;
        }

        Formats& formats()
        {
            if (instance() == nullptr)
                instance() = std::make_unique<Formats>();
            return *instance();
        }

        juce::AudioPluginFormat& formatOf (Kind kind)
        {
            if (kind == Kind::lv2)
                return formats().lv2;
            return formats().vst3;
        }

        // The plug-in's state property in the Turtle text that LV2 hosting
        // saves: `<…:StateString> "…"` (or with the plug-in's prefix).
        juce::Range<int> stateStringLiteral (const juce::String& turtle)
        {
            const auto property = turtle.indexOf ("StateString");
            if (property < 0)
                return {};
            const auto open = turtle.indexOfChar (property, '"');
            const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
            if (close < 0)
                return {};
            return { open + 1, close };
        }
    }

    juce::String withPortValue (const juce::String& turtle, const juce::String& symbol, double value)
    {
        const auto port = turtle.indexOf ("lv2:symbol \"" + symbol + "\"");
        const auto key = port < 0 ? -1 : turtle.indexOf (port, "pset:value ");
        EXPECT_GE (key, 0) << "no value of port " << symbol << " in " << turtle;
        if (key < 0)
            return turtle;
        const auto start = key + (int) std::strlen ("pset:value ");
        auto end = start;
        while (end < turtle.length() && juce::String ("0123456789.-+eE").containsChar (turtle[end]))
            ++end;
        return turtle.replaceSection (start, end - start, juce::String (value, 6));
    }

    const char* nameOf (Kind kind) { return kind == Kind::lv2 ? "LV2" : "VST3"; }

    juce::String identifierOf (Kind kind) { return kind == Kind::lv2 ? SOLIVAN_LV2_URI : SOLIVAN_BUNDLE_PATH; }

    std::unique_ptr<juce::PluginDescription> findPlugin (Kind kind)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        formatOf (kind).findAllTypesForFile (found, identifierOf (kind));
        if (found.isEmpty())
            return nullptr;
        return std::make_unique<juce::PluginDescription> (*found[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (Kind kind, double rate, int block)
    {
        auto description = findPlugin (kind);
        if (description == nullptr)
            return nullptr;
        juce::String error;
        auto instance = formatOf (kind).createInstanceFromDescription (*description, rate, block, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    std::unique_ptr<juce::XmlElement> pluginStateIn (Kind kind, const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        if (kind == Kind::lv2)
        {
            const auto turtle = hostState.toString();
            const auto literal = stateStringLiteral (turtle);
            if (literal.isEmpty() || ! component.fromBase64Encoding (turtle.substring (literal.getStart(), literal.getEnd())))
                return nullptr;
        }
        else
        {
            auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
                return nullptr;
            if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
                return nullptr;
        }
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    juce::MemoryBlock hostStateFor (Kind kind, juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginState)
    {
        juce::MemoryBlock block;
        if (kind == Kind::lv2)
        {
            // LV2 hosting saves Turtle; the instance's own saved state gives its form.
            instance.getStateInformation (block);
            const auto turtle = block.toString();
            const auto literal = stateStringLiteral (turtle);
            EXPECT_FALSE (literal.isEmpty()) << "no plug-in state in " << turtle;
            auto replaced = turtle.replaceSection (literal.getStart(), literal.getLength(), pluginState.toBase64Encoding());

            // A host saves its control ports with the plug-in's state, and
            // they hold the parameters the plug-in's state holds.
            if (auto document = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize()))
            {
                for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
                {
                    const auto value = param->getDoubleAttribute ("value");
                    if (param->getStringAttribute ("id") == "amount")
                        replaced = withPortValue (replaced, "amount", value);
                    else if (param->getStringAttribute ("id") == "bypass")
                        replaced = withPortValue (replaced, "enabled", value >= 0.5 ? 0.0 : 1.0);
                }
            }
            block.reset();
            block.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
            return block;
        }

        // VST3 hosting keeps the component state as base64 inside its XML.
        juce::XmlElement head ("VST3PluginState");
        head.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (head, block);
        return block;
    }

    void release() { instance().reset(); }
}
