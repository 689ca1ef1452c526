// The LV2 entry points of the bundle. JUCE's LV2 wrapper (compiled into the
// same library with its entry points renamed, see cmake/Formats.cmake) does
// the work; this layer around it gives AMOUNT a control input port and takes
// over the lv2:enabled port, so hosts and tools that drive control ports can
// set both, save them with their own state and show what the plug-in uses.
//
// The host's port is followed whenever its value changes; between changes the
// parameter keeps what the plug-in's own window or a restored state set, and
// the window's UI writes that value back to the host's port.
#undef lv2_descriptor
#undef lv2ui_descriptor

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/PluginEntry.h"

// LV2's atom helpers declare variables in parentheses, as C does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

extern "C"
{
    const LV2_Descriptor* solivan_juce_lv2_descriptor (uint32_t index);
    const LV2UI_Descriptor* solivan_juce_lv2ui_descriptor (uint32_t index);
}

namespace
{
    // Port indices as JUCE's wrapper numbers them for a stereo effect (four
    // audio ports, then the atom, latency, free-wheeling and enabled ports),
    // and the AMOUNT port this layer adds after them. The bundle's dsp.ttl
    // lists the same indices.
    constexpr uint32_t notifyPort = 5;
    constexpr uint32_t enabledPort = 8;
    constexpr uint32_t amountPort = 9;

    const LV2_Descriptor& juceDescriptor() { return *solivan_juce_lv2_descriptor (0); }
    const LV2UI_Descriptor& juceUiDescriptor() { return *solivan_juce_lv2ui_descriptor (0); }

    juce::RangedAudioParameter* amountParameterOf (juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getParameterID() == "amount")
                    return ranged;
        return nullptr;
    }

    // One plug-in instance: JUCE's, and the two control ports as the host
    // connected them.
    struct Instance
    {
        LV2_Handle juce = nullptr;
        juce::AudioProcessor* processor = nullptr;
        juce::RangedAudioParameter* amount = nullptr;
        juce::AudioProcessorParameter* bypass = nullptr;

        const float* hostAmount = nullptr;
        const float* hostEnabled = nullptr;
        float lastHostAmount = std::numeric_limits<float>::quiet_NaN();
        float lastHostEnabled = std::numeric_limits<float>::quiet_NaN();
        // What JUCE's wrapper reads as the lv2:enabled port: the host's
        // value when it has changed, else the bypass parameter's own.
        float enabledForJuce = 1.0f;

        // JUCE's wrapper tells the host of parameter changes as patch:Set
        // messages on the notification port, bypass in every block. The
        // bundle declares no such properties (hosts learn the values through
        // the ports), so those messages are taken out again.
        LV2_Atom_Sequence* hostNotify = nullptr;
        LV2_URID atomObject = 0, atomBlank = 0, atomUrid = 0, patchSet = 0, patchProperty = 0;
        LV2_URID amountProperty = 0, bypassProperty = 0;

        void mapUris (const LV2_URID_Map& map)
        {
            const auto uri = [&map] (const char* text) { return map.map (map.handle, text); };
            const std::string plugin = juceDescriptor().URI;
            atomObject = uri (LV2_ATOM__Object);
            atomBlank = uri (LV2_ATOM__Blank);
            atomUrid = uri (LV2_ATOM__URID);
            patchSet = uri (LV2_PATCH__Set);
            patchProperty = uri (LV2_PATCH__property);
            amountProperty = uri ((plugin + ":amount").c_str());
            bypassProperty = uri ((plugin + ":bypass").c_str());
        }

        bool setsAParameter (const LV2_Atom_Event& event) const noexcept
        {
            if (event.body.type != atomObject && event.body.type != atomBlank)
                return false;
            const auto& object = reinterpret_cast<const LV2_Atom_Object&> (event.body);
            if (object.body.otype != patchSet)
                return false;
            for (auto* property = lv2_atom_object_begin (&object.body);
                 ! lv2_atom_object_is_end (&object.body, object.atom.size, property);
                 property = lv2_atom_object_next (property))
                if (property->key == patchProperty && property->value.type == atomUrid)
                {
                    const auto urid = reinterpret_cast<const LV2_Atom_URID&> (property->value).body;
                    return urid == amountProperty || urid == bypassProperty;
                }
            return false;
        }

        // After every block: the notification sequence without those
        // messages, the others kept in their order.
        void dropParameterMessages() noexcept
        {
            if (hostNotify == nullptr || patchSet == 0)
                return;
            const auto size = hostNotify->atom.size;
            auto* base = reinterpret_cast<uint8_t*> (&hostNotify->body);
            uint32_t kept = sizeof (LV2_Atom_Sequence_Body);
            for (auto* event = lv2_atom_sequence_begin (&hostNotify->body); ! lv2_atom_sequence_is_end (&hostNotify->body, size, event);)
            {
                auto* next = lv2_atom_sequence_next (event);
                const auto eventSize = (uint32_t) (sizeof (LV2_Atom_Event) + lv2_atom_pad_size (event->body.size));
                if (! setsAParameter (*event))
                {
                    if (base + kept != reinterpret_cast<uint8_t*> (event))
                        std::memmove (base + kept, event, eventSize);
                    kept += eventSize;
                }
                event = next;
            }
            hostNotify->atom.size = kept;
        }

        // Before every block: a port the host changed moves its parameter.
        void followHostPorts() noexcept
        {
            if (amount != nullptr && hostAmount != nullptr && ! (*hostAmount == lastHostAmount))
            {
                lastHostAmount = *hostAmount;
                if (std::isfinite (lastHostAmount))
                    amount->setValueNotifyingHost (amount->convertTo0to1 (lastHostAmount));
            }

            if (hostEnabled != nullptr && ! (*hostEnabled == lastHostEnabled))
            {
                lastHostEnabled = *hostEnabled;
                enabledForJuce = lastHostEnabled > 0.5f ? 1.0f : 0.0f;
            }
            else if (bypass != nullptr)
            {
                enabledForJuce = bypass->getValue() >= 0.5f ? 0.0f : 1.0f;
            }
        }
    };

    Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

    LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
    {
        LV2_Handle inner = nullptr;
        auto* processor = processorCreatedDuring ([&] {
            inner = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
        });
        if (inner == nullptr)
            return nullptr;

        auto* instance = new Instance();
        instance->juce = inner;
        for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0 && (*feature)->data != nullptr)
                instance->mapUris (*static_cast<const LV2_URID_Map*> ((*feature)->data));
        instance->processor = processor;
        if (instance->processor != nullptr)
        {
            instance->amount = amountParameterOf (*instance->processor);
            instance->bypass = instance->processor->getBypassParameter();
        }
        juceDescriptor().connect_port (inner, enabledPort, &instance->enabledForJuce);
        return instance;
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data)
    {
        auto& instance = instanceOf (handle);
        if (port == amountPort)
            instance.hostAmount = static_cast<const float*> (data);
        else if (port == enabledPort)
            instance.hostEnabled = static_cast<const float*> (data);
        else
        {
            if (port == notifyPort)
                instance.hostNotify = static_cast<LV2_Atom_Sequence*> (data);
            juceDescriptor().connect_port (instance.juce, port, data);
        }
    }

    void activate (LV2_Handle handle) { juceDescriptor().activate (instanceOf (handle).juce); }
    void deactivate (LV2_Handle handle) { juceDescriptor().deactivate (instanceOf (handle).juce); }

    void run (LV2_Handle handle, uint32_t samples)
    {
        auto& instance = instanceOf (handle);
        instance.followHostPorts();
        juceDescriptor().run (instance.juce, samples);
        instance.dropParameterMessages();
    }

    void cleanup (LV2_Handle handle)
    {
        auto* instance = &instanceOf (handle);
        juceDescriptor().cleanup (instance->juce);
        delete instance;
    }

    const LV2_State_Interface* juceState()
    {
        return static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                                uint32_t flags, const LV2_Feature* const* features)
    {
        return juceState()->save (instanceOf (handle).juce, store, state, flags, features);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                   uint32_t flags, const LV2_Feature* const* features)
    {
        return juceState()->restore (instanceOf (handle).juce, retrieve, state, flags, features);
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state { saveState, restoreState };
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;
        // JUCE's own extensions (the Turtle writer its build helper asks for).
        return juceDescriptor().extension_data (uri);
    }

    //==========================================================================
    // The plug-in's window. JUCE's UI reaches the processor directly; this
    // layer hands it JUCE's instance and, on every idle call, writes a value
    // the window (or a restored state) gave AMOUNT or bypass since the last
    // call to the host's port, so the host shows, saves and automates what
    // the plug-in uses. A parameter that has not moved is never written: a
    // value the host has set and the plug-in not yet taken stays the host's.
    struct Ui
    {
        LV2UI_Handle juce = nullptr;
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        Instance* plugin = nullptr;
        float hostAmount = std::numeric_limits<float>::quiet_NaN();   // as the host last told or was told
        float hostEnabled = std::numeric_limits<float>::quiet_NaN();
        float seenAmount = std::numeric_limits<float>::quiet_NaN();   // as the last idle call saw the parameters
        float seenEnabled = std::numeric_limits<float>::quiet_NaN();

        float amount() const { return plugin->amount->convertFrom0to1 (plugin->amount->getValue()); }
        float enabled() const { return plugin->bypass->getValue() >= 0.5f ? 0.0f : 1.0f; }

        void noteParameters()
        {
            if (plugin != nullptr && plugin->amount != nullptr)
                seenAmount = amount();
            if (plugin != nullptr && plugin->bypass != nullptr)
                seenEnabled = enabled();
        }

        void writeChangedParameters()
        {
            if (write == nullptr || plugin == nullptr)
                return;

            if (plugin->amount != nullptr)
            {
                const auto value = amount();
                if (! (value == seenAmount))
                {
                    seenAmount = value;
                    if (! (std::abs (value - hostAmount) < 1.0e-4f))
                    {
                        hostAmount = value;
                        write (controller, amountPort, sizeof (float), 0, &hostAmount);
                    }
                }
            }

            if (plugin->bypass != nullptr)
            {
                const auto value = enabled();
                if (! (value == seenEnabled))
                {
                    seenEnabled = value;
                    if (! (value == hostEnabled))
                    {
                        hostEnabled = value;
                        write (controller, enabledPort, sizeof (float), 0, &hostEnabled);
                    }
                }
            }
        }
    };

    Ui& uiOf (LV2UI_Handle handle) { return *static_cast<Ui*> (handle); }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller controller,
                                LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        Instance* plugin = nullptr;
        std::vector<LV2_Feature> copies;
        for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        {
            copies.push_back (**feature);
            if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
            {
                plugin = static_cast<Instance*> ((*feature)->data);
                copies.back().data = plugin->juce;
            }
        }
        std::vector<const LV2_Feature*> forwarded;
        for (auto& copy : copies)
            forwarded.push_back (&copy);
        forwarded.push_back (nullptr);

        auto* inner = juceUiDescriptor().instantiate (&juceUiDescriptor(), pluginUri, bundle, write, controller,
                                                      widget, forwarded.data());
        if (inner == nullptr)
            return nullptr;

        auto* ui = new Ui();
        ui->juce = inner;
        ui->write = write;
        ui->controller = controller;
        ui->plugin = plugin;
        ui->noteParameters();
        return ui;
    }

    void cleanupUi (LV2UI_Handle handle)
    {
        auto* ui = &uiOf (handle);
        juceUiDescriptor().cleanup (ui->juce);
        delete ui;
    }

    void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        auto& ui = uiOf (handle);
        if (format == 0 && size == sizeof (float) && buffer != nullptr)
        {
            if (port == amountPort)
                ui.hostAmount = *static_cast<const float*> (buffer);
            else if (port == enabledPort)
                ui.hostEnabled = *static_cast<const float*> (buffer) > 0.5f ? 1.0f : 0.0f;
        }
        if (auto* forward = juceUiDescriptor().port_event)
            forward (ui.juce, port, size, format, buffer);
    }

    template <typename Interface>
    const Interface* juceUiExtension (const char* uri)
    {
        return static_cast<const Interface*> (juceUiDescriptor().extension_data (uri));
    }

    int idle (LV2UI_Handle handle)
    {
        auto& ui = uiOf (handle);
        const auto result = juceUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (ui.juce);
        ui.writeChangedParameters();
        return result;
    }

    int resize (LV2UI_Feature_Handle handle, int width, int height)
    {
        return juceUiExtension<LV2UI_Resize> (LV2_UI__resize)->ui_resize (uiOf (handle).juce, width, height);
    }

    uint32_t getOptions (LV2_Handle handle, LV2_Options_Option* options)
    {
        return juceUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (uiOf (handle).juce, options);
    }

    uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options)
    {
        return juceUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (uiOf (handle).juce, options);
    }

    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idleInterface { idle };
        static const LV2UI_Resize resizeInterface { nullptr, resize };
        static const LV2_Options_Interface optionsInterface { getOptions, setOptions };

        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &optionsInterface;
        return nullptr;
    }
}

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        if (index != 0)
            return nullptr;
        static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate,
                                                 run, deactivate, cleanup, extensionData };
        return &descriptor;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        if (index != 0)
            return nullptr;
        static const LV2UI_Descriptor descriptor { juceUiDescriptor().URI, instantiateUi, cleanupUi,
                                                   portEvent, uiExtensionData };
        return &descriptor;
    }
}
