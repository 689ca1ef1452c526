/*
 * Implements "store list", which loads the kit catalogue and prints it as text or JSON. The
 * arguments are checked first, then the shared StoreCatalogue is pointed at another address and a
 * temporary cache folder if --url was given. After refresh() the command runs the message loop
 * until the state is no longer loading, since progress arrives there. Only a ready catalogue is
 * printed to standard output; usage and failure messages go to standard error.
 */
#include "CommandLine.h"
#include "Commands.h"

#include "kits/StoreCatalogue.h"
#include "kits/StoreUrl.h"

#include <juce_events/juce_events.h>

namespace
{
    // The switch has no default, so compilers can warn when a new state is not handled. The final
    // return covers values outside the enum.
    const char* stateName (StoreCatalogue::State state)
    {
        switch (state)
        {
            case StoreCatalogue::State::idle:    return "idle";
            case StoreCatalogue::State::loading: return "loading";
            case StoreCatalogue::State::ready:   return "ready";
            case StoreCatalogue::State::failed:  return "failed";
        }
        return "unknown";
    }

    // Each juce::var takes a reference to its DynamicObject, so the bare new needs no matching
    // delete. Text is stored unaltered, unlike in printText(), because JSON::toString writes
    // control characters as escapes.
    juce::var toJson (const StoreCatalogue::Kit& kit)
    {
        juce::Array<juce::var> profiles;
        for (const auto& p : kit.profiles)
        {
            auto* profile = new juce::DynamicObject();
            profile->setProperty ("name", p.name);
            profile->setProperty ("meta", p.meta);
            profile->setProperty ("cover", p.cover);
            profiles.add (juce::var (profile));
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("id", kit.id);
        object->setProperty ("name", kit.name);
        object->setProperty ("meta", kit.meta);
        object->setProperty ("price", kit.price);
        object->setProperty ("cover", kit.cover);
        object->setProperty ("page", kit.page);
        object->setProperty ("new", kit.isNew);
        object->setProperty ("profiles", profiles);
        return juce::var (object);
    }

    // An empty catalogue still prints "kits" as an empty array, so a reader can rely on the key
    // being there.
    void printJson (StoreCatalogue::State state, const std::vector<StoreCatalogue::Kit>& kits)
    {
        juce::Array<juce::var> list;
        for (const auto& kit : kits)
            list.add (toJson (kit));

        auto* object = new juce::DynamicObject();
        object->setProperty ("state", stateName (state));
        object->setProperty ("kits", list);
        std::cout << juce::JSON::toString (juce::var (object)) << "\n";
    }

    void printText (StoreCatalogue::State state, const std::vector<StoreCatalogue::Kit>& kits)
    {
        // Catalogue text comes from the network: nothing in it may steer the terminal.
        const auto clean = [] (const juce::String& text) { return CommandLine::printable (text); };
        std::cout << "state: " << stateName (state) << "\n"
                  << "kits:  " << (int) kits.size() << "\n";
        for (const auto& kit : kits)
        {
            std::cout << "\n" << clean (kit.name) << (kit.isNew ? "  [new]" : "") << "\n"
                      << "  id:    " << clean (kit.id) << "\n"
                      << "  meta:  " << clean (kit.meta) << "\n"
                      << "  price: " << clean (kit.price) << "\n"
                      << "  page:  " << clean (kit.page) << "\n"
                      << "  cover: " << clean (kit.cover) << "\n";
            // Empty parts take their punctuation with them: name A, meta B and cover c.png print
            // as "A - B  (c.png)", while a profile with just a name prints "A".
            for (const auto& p : kit.profiles)
                std::cout << "  profile: " << clean (p.name) << (p.meta.isNotEmpty() ? " - " + clean (p.meta) : juce::String())
                          << (p.cover.isNotEmpty() ? "  (" + clean (p.cover) + ")" : juce::String()) << "\n";
        }
    }

    // The workers report through change messages, so the message loop runs
    // while the catalogue loads; the fetch itself ends within its deadline.
    void waitWhileLoading (StoreCatalogue& store)
    {
        // Each pass dispatches messages for up to 20 ms and then looks at the state again. Any
        // state but loading ends the wait, idle included, so refresh() has to come first.
        while (store.getState() == StoreCatalogue::State::loading)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The worker lets go of the catalogue on the message thread just after its
    // last change; waiting for that keeps the catalogue from being destroyed
    // after JUCE shuts down.
    struct PrivateCache
    {
        // Just chooses the path, without creating the folder. When no private cache is wanted, the
        // default File tells the destructor that there is nothing to remove.
        explicit PrivateCache (bool wanted)
            : folder (wanted ? juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("solivan-store-cache-" + juce::String::toHexString (juce::Random().nextInt64()))
                             : juce::File())
        {
        }

        // Runs on every return after the object is made, so a failed load removes its folder as
        // well.
        ~PrivateCache()
        {
            if (folder != juce::File())
                folder.deleteRecursively();
        }

        const juce::File folder;
    };
}

int runStoreCommand (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0] != "list")
    {
        printUsage (std::cerr);
        return Exit::usage;
    }

    juce::String url;
    bool json = false, urlGiven = false;
    for (int i = 1; i < args.size(); ++i)
    {
        // --url takes the next word whatever it is: "--url --json" makes "--json" the address and
        // leaves json false. As the last word, --url has no value and falls through to the usage
        // error. If it is repeated, the last address wins.
        if (args[i] == "--json")
            json = true;
        else if (args[i] == "--url" && i + 1 < args.size())
        {
            url = args[++i];
            urlGiven = true;
        }
        else
        {
            printUsage (std::cerr);
            return Exit::usage;
        }
    }

    // An empty address would otherwise fall back to the built-in store.
    if (urlGiven && ! StoreUrl::isValid (url))
    {
        std::cerr << "store list: the store address is not a valid https address\n";
        return Exit::failed;
    }

    // Holds the process-wide instance, which JUCE creates with the first such pointer and destroys
    // with the last.
    juce::SharedResourcePointer<StoreCatalogue> store;

    // Another endpoint must not replace the plug-in's cached catalogue, so it
    // is fetched into a cache of its own that goes away afterwards.
    const PrivateCache privateCache (url.isNotEmpty());
    // Both settings are made before refresh() so that the load uses them. Without --url neither is
    // touched and the catalogue keeps its own address and cache.
    if (url.isNotEmpty())
    {
        store->setRoot (privateCache.folder);
        store->setCatalogueUrl (url);
    }

    store->refresh();
    waitWhileLoading (*store);

    const auto state = store->getState();
    // Anything but ready counts as failure. Returning before any printing means a script using
    // --json gets a whole document or nothing on standard output.
    if (state != StoreCatalogue::State::ready)
    {
        std::cerr << "store list: " << store->getFailure() << "\n";
        return Exit::failed;
    }

    if (json)
        printJson (state, store->getKits());
    else
        printText (state, store->getKits());
    return Exit::ok;
}
