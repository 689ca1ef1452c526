// The LV2 bundle driven as the smallest LV2 host drives it, through the C
// interface alone: the plug-in's descriptor from its library, its ports
// connected to the test's own buffers. What a host sets on the AMOUNT and
// enabled ports is what the plug-in uses and saves; a restored state holds
// until the host moves a port; and the notification port carries no
// messages about properties the bundle does not declare.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // Port indices as the bundle's dsp.ttl lists them.
    enum Port : uint32_t { audioIn1, audioIn2, audioOut1, audioOut2, controlIn, notifyOut, latency, freeWheeling, enabled, amount };

    // Hands out ids counting from 1 in the order the URIs are first asked for, so names[id - 1]
    // turns an id back into its URI. Zero is never given out, since LV2 keeps it for "no id".
    struct UridMap
    {
        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> names;

        LV2_URID map (const char* uri)
        {
            // The candidate id is only used when the URI is new. The first URI gets 1, the second
            // 2; asking for the first again adds nothing and returns 1, so ids and names stay in
            // step.
            auto [it, added] = ids.emplace (uri, (LV2_URID) names.size() + 1);
            if (added)
                names.push_back (uri);
            return it->second;
        }

        // LV2 takes a plain C function plus a handle, so the handle carries the UridMap that the
        // call is passed on to.
        static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UridMap*> (handle)->map (uri);
        }
    };

    // One instance of the plug-in with every port connected.
    struct RawHost
    {
        // Returns early at the first step that fails, leaving instance null, so a test must check
        // descriptor and then instance before it calls anything else.
        explicit RawHost (const juce::String& bundle)
        {
            // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load
            // instead of a later call; RTLD_LOCAL keeps its symbols from being used to resolve
            // libraries loaded later.
            library = dlopen (juce::File (bundle).getChildFile ("libSOLIVAN.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;
            auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
            descriptor = entry != nullptr ? entry (0) : nullptr;
            if (descriptor == nullptr)
                return;

            // The plug-in is given pointers into this object (urids, maxBlock, the options, the
            // port buffers), so a RawHost must not be copied or moved once it is built.
            mapFeature = { &urids, UridMap::mapCallback };
            maxBlock = 512;
            options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                           urids.map (LV2_ATOM__Int), &maxBlock };
            // An option with key and value zero ends the array.
            options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
            features[0] = { LV2_URID__map, &mapFeature };
            features[1] = { LV2_OPTIONS__options, options };
            features[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* list[] = { &features[0], &features[1], &features[2], nullptr };
            // LV2 expects the bundle path to end with a separator, hence the added slash. The
            // feature list is an array of pointers ended by a null one.
            instance = descriptor->instantiate (descriptor, 48000.0, (bundle + "/").toRawUTF8(), list);
            if (instance == nullptr)
                return;

            // Works because the four audio ports are numbered 0 to 3, so the port number is also
            // the index into audio.
            for (uint32_t port = audioIn1; port <= audioOut2; ++port)
                descriptor->connect_port (instance, port, audio[port].data());
            descriptor->connect_port (instance, controlIn, controlBuffer.data());
            descriptor->connect_port (instance, notifyOut, notifyBuffer.data());
            descriptor->connect_port (instance, latency, &latencyValue);
            descriptor->connect_port (instance, freeWheeling, &freeWheelingValue);
            descriptor->connect_port (instance, enabled, &enabledValue);
            descriptor->connect_port (instance, amount, &amountValue);
            descriptor->activate (instance);
        }

        // Undoes the constructor in reverse: deactivate pairs with activate, cleanup with
        // instantiate. With no instance there is nothing to undo.
        ~RawHost()
        {
            if (instance != nullptr)
            {
                descriptor->deactivate (instance);
                descriptor->cleanup (instance);
            }
        }

        // One block of silence, with empty input and room for output events.
        void run()
        {
            // The size counts only the sequence body's own header, which makes this a valid
            // sequence with no events in it.
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (controlBuffer.data());
            in->atom = { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
            in->body = { 0, 0 };
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notifyBuffer.data());
            // Before a run, an output atom's size tells the plug-in how much room it has: 8192 * 8
            // bytes less the 8-byte atom header, so 65528. The plug-in writes its own sequence
            // header over this, so it has to be set again for every block.
            out->atom = { (uint32_t) (notifyBuffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };
            descriptor->run (instance, (uint32_t) maxBlock);
        }

        // The patch:Set messages of the last block, by the property they name.
        std::vector<std::string> setMessages()
        {
            std::vector<std::string> found;
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notifyBuffer.data());
            for (auto* event = lv2_atom_sequence_begin (&out->body); ! lv2_atom_sequence_is_end (&out->body, out->atom.size, event);
                 event = lv2_atom_sequence_next (event))
            {
                // Events that are not objects, and objects other than patch:Set, are skipped.
                if (event->body.type != urids.map (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != urids.map (LV2_PATCH__Set))
                    continue;
                // Stays "?" when a patch:Set names no property, so the message is still counted.
                std::string property = "?";
                for (auto* item = lv2_atom_object_begin (&object->body); ! lv2_atom_object_is_end (&object->body, object->atom.size, item);
                     item = lv2_atom_object_next (item))
                    if (item->key == urids.map (LV2_PATCH__property))
                        property = urids.names[reinterpret_cast<const LV2_Atom_URID*> (&item->value)->body - 1];
                found.push_back (property);
            }
            return found;
        }

        const LV2_State_Interface* state() const
        {
            return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        }

        // The plug-in's own state document, as its state interface saves it.
        std::unique_ptr<juce::XmlElement> savedDocument()
        {
            struct Store
            {
                // The key is ignored, so the last value stored is the one kept. The size includes
                // the string's terminating zero, which is left off here.
                static LV2_State_Status call (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
                {
                    *static_cast<juce::String*> (handle) = juce::String::fromUTF8 (static_cast<const char*> (value), (int) size - 1);
                    return LV2_STATE_SUCCESS;
                }
            };
            juce::String saved;
            if (state()->save (instance, Store::call, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS)
                return nullptr;
            juce::MemoryBlock block;
            // The stored string is JUCE's base64 text of the binary state, which in turn wraps the
            // XML; each layer is undone in turn, and text that does not decode gives null.
            if (! block.fromBase64Encoding (saved))
                return nullptr;
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        // Gives -1 when there is no document or no such parameter, a value outside what the tests
        // expect, so a failed save cannot pass as a match.
        double savedParameter (const char* id)
        {
            auto document = savedDocument();
            auto* param = document != nullptr ? document->getChildByAttribute ("id", id) : nullptr;
            return param != nullptr ? param->getDoubleAttribute ("value") : -1.0;
        }

        // Restores a state whose parameters are these.
        bool restoreParameters (double restoredAmount, bool bypassed)
        {
            // Starts from what the plug-in saves now and replaces only the two parameter values,
            // so the rest of the document goes back as it came.
            auto document = savedDocument();
            if (document == nullptr)
                return false;
            document->getChildByAttribute ("id", "amount")->setAttribute ("value", restoredAmount);
            document->getChildByAttribute ("id", "bypass")->setAttribute ("value", bypassed ? 1.0 : 0.0);
            juce::MemoryBlock binary;
            juce::AudioProcessor::copyXmlToBinary (*document, binary);
            // Kept in a member because the retrieve callback returns a pointer into it, which has
            // to stay valid after the callback has returned.
            text = binary.toBase64Encoding();

            struct Retrieve
            {
                static const void* call (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
                {
                    // The handle is this host, as passed to restore below. Only the plug-in's
                    // state key is answered; for any other, null means there is no such value.
                    auto& host = *static_cast<RawHost*> (handle);
                    if (key != host.urids.map ("https://orvantis.com/plugins/solivan:StateString"))
                        return nullptr;
                    *size = host.text.getNumBytesAsUTF8() + 1;
                    *type = host.urids.map (LV2_ATOM__String);
                    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                    return host.text.toRawUTF8();
                }
            };
            return state()->restore (instance, Retrieve::call, this, 0, nullptr) == LV2_STATE_SUCCESS;
        }

        void* library = nullptr;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle instance = nullptr;
        UridMap urids;
        LV2_URID_Map mapFeature {};
        int32_t maxBlock = 512;
        LV2_Options_Option options[2] {};
        LV2_Feature features[3] {};
        // Each channel holds 512 samples, the same as maxBlock, because run() always asks for
        // maxBlock frames. Changing one means changing the other.
        std::vector<float> audio[4] = { std::vector<float> (512), std::vector<float> (512), std::vector<float> (512),
                                        std::vector<float> (512) };
        // Made of uint64_t so that the atoms inside start on the 8-byte boundary LV2 requires.
        std::vector<uint64_t> controlBuffer = std::vector<uint64_t> (1024);
        std::vector<uint64_t> notifyBuffer = std::vector<uint64_t> (8192);
        // The port values the instance starts with: enabled at 1 means not bypassed, with the
        // amount at 0.
        float latencyValue = 0.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f, amountValue = 0.0f;
        juce::String text;
    };
}

TEST (Lv2Ports, WhatTheHostSetsIsWhatThePluginUsesAndARestoreHoldsUntilAPortMoves)
{
    RawHost host (SOLIVAN_LV2_BUNDLE_PATH);
    ASSERT_NE (host.descriptor, nullptr) << dlerror();
    ASSERT_NE (host.instance, nullptr);
    ASSERT_STREQ (host.descriptor->URI, SOLIVAN_LV2_URI);

    // The enabled port is the inverse of the saved bypass: enabled 1 is saved as bypass 0, and
    // enabled 0 as bypass 1. The second step moves that port alone, and the last sets 250 to show
    // that the amount is held to 100.
    struct Step { float amount, enabled; double savedAmount, savedBypass; };
    for (const auto step : { Step { 60.0f, 1.0f, 60.0, 0.0 }, Step { 60.0f, 0.0f, 60.0, 1.0 }, Step { 12.5f, 1.0f, 12.5, 0.0 },
                             Step { 250.0f, 1.0f, 100.0, 0.0 } })
    {
        SCOPED_TRACE (juce::String (step.amount) + " enabled " + juce::String (step.enabled));
        host.amountValue = step.amount;
        host.enabledValue = step.enabled;
        host.run();
        EXPECT_NEAR (host.savedParameter ("amount"), step.savedAmount, 1.0e-4);
        EXPECT_EQ (host.savedParameter ("bypass"), step.savedBypass);
        // The message after << is only evaluated when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE (host.setMessages().empty()) << "patch:Set of " << host.setMessages().front();
    }

    // A state restored (a preset, an undo) is what plays until the host
    // moves the port again.
    ASSERT_TRUE (host.restoreParameters (37.0, true));
    // The ports still hold 250 and enabled 1 from the last step, at odds with the restored 37 and
    // bypassed. Several blocks show that a port left alone does not overwrite the restored state.
    for (int block = 0; block < 3; ++block)
        host.run();
    EXPECT_NEAR (host.savedParameter ("amount"), 37.0, 1.0e-4);
    EXPECT_EQ (host.savedParameter ("bypass"), 1.0);
    EXPECT_TRUE (host.setMessages().empty());
    // Only the amount moves, from 250 to 20. The enabled port still reads 1, yet the restored
    // bypass must stay on, so each port has to be followed separately.
    host.amountValue = 20.0f;
    host.run();
    EXPECT_NEAR (host.savedParameter ("amount"), 20.0, 1.0e-4);
    EXPECT_EQ (host.savedParameter ("bypass"), 1.0) << "the enabled port did not move";
}
