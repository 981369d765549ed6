// The LV2 entry in front of DPF's, loaded from the built bundle as a host loads it: a
// feature with no URI is passed over, and a host with no worker still gets a string
// state set through the plug-in's message port (the entry does the work at once).
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// The host's map of URIs to numbers, with no other state.
class UridMap {
public:
    UridMap() { m_feature = {LV2_URID__map, &m_map}; }
    LV2_URID operator()(const char* uri) { return map(this, uri); }
    const LV2_Feature* feature() const { return &m_feature; }
    LV2_URID_Map* map() { return &m_map; }

private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*>(handle)->m_ids;
        const auto found = ids.find(uri);
        if (found != ids.end()) return found->second;
        const auto id = static_cast<LV2_URID>(ids.size() + 1);
        ids[uri] = id;
        return id;
    }
    std::map<std::string, LV2_URID> m_ids;
    LV2_URID_Map m_map{this, map};
    LV2_Feature m_feature{};
};

class Bundle {
public:
    explicit Bundle(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Bundle()
    {
        if (m_handle) dlclose(m_handle);
    }
    const LV2_Descriptor* descriptor() const
    {
        if (!m_handle) return nullptr;
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(m_handle, "lv2_descriptor"));
        return entry ? entry(0) : nullptr;
    }

private:
    void* m_handle;
};

std::string stored_file_name;

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t, uint32_t, uint32_t)
{
    if (key == *static_cast<LV2_URID*>(handle)) stored_file_name = static_cast<const char*>(value);
    return LV2_STATE_SUCCESS;
}

TEST(Lv2Entry, ANamelessFeatureIsPassedOverAndStateWorksWithoutAHostWorker)
{
    Bundle bundle(std::string(BUNDLES_DIR) + "/Velmora.lv2/Velmora_dsp.so");
    const LV2_Descriptor* descriptor = bundle.descriptor();
    ASSERT_NE(descriptor, nullptr) << dlerror();
    EXPECT_STREQ(descriptor->URI, "urn:velmora:envelope");

    UridMap urid;
    const int32_t block = 64;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__nominalBlockLength), sizeof block, urid(LV2_ATOM__Int), &block},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature options_feature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature nameless{nullptr, nullptr};  // as lv2file passes for its worker
    const LV2_Feature* features[] = {urid.feature(), &nameless, &options_feature, nullptr};
    LV2_Handle instance = descriptor->instantiate(descriptor, 48000, BUNDLES_DIR "/Velmora.lv2/", features);
    ASSERT_NE(instance, nullptr);

    // Ports: gate, envelope out, messages in and out, then the ten parameters.
    std::array<float, block> gate{}, out{};
    std::array<float, 10> controls{8, 7, 0, 0, 1, 0, 0x272727, 0xFFFFFF, 0xFFD200, 0xFFFFFF};
    alignas(8) std::array<uint8_t, 4096> in_buffer{}, out_buffer{};
    descriptor->connect_port(instance, 0, gate.data());
    descriptor->connect_port(instance, 1, out.data());
    descriptor->connect_port(instance, 2, in_buffer.data());
    descriptor->connect_port(instance, 3, out_buffer.data());
    for (uint32_t k = 0; k < controls.size(); ++k) descriptor->connect_port(instance, 4 + k, &controls[k]);

    // patch:Set of "File Name", as a host's generic UI sends it.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, urid.map());
    lv2_atom_forge_set_buffer(&forge, in_buffer.data(), in_buffer.size());
    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &object, 0, urid(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, urid("urn:velmora:envelope#file_name"));
    lv2_atom_forge_key(&forge, urid(LV2_PATCH__value));
    const std::string name = "Pluck.tr8";
    lv2_atom_forge_string(&forge, name.c_str(), static_cast<uint32_t>(name.size()));
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_pop(&forge, &sequence);
    // The output port's capacity, as a host hands it over.
    auto* out_atom = reinterpret_cast<LV2_Atom*>(out_buffer.data());
    out_atom->size = static_cast<uint32_t>(out_buffer.size() - sizeof(LV2_Atom));
    out_atom->type = urid(LV2_ATOM__Chunk);

    descriptor->activate(instance);
    descriptor->run(instance, block);

    const auto* state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    LV2_URID key = urid("urn:velmora:envelope#file_name");
    stored_file_name.clear();
    state->save(instance, store, &key, 0, nullptr);
    EXPECT_EQ(stored_file_name, name);

    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
}

}  // namespace
