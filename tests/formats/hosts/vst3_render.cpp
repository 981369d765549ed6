// A VST3 host of the smallest kind, through the ABI headers alone: loads a plug-in's
// binary, makes its component, restores string state from a chunk as a session does,
// sends parameter changes in the first block's queue as a DAW does, and processes a WAV
// file in blocks of a given size. See loader_common.h for the command line.
// Exit 0 when the output is written, 1 when the plug-in refuses a call, 2 for bad input.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "loader_common.h"
#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/host.h"

namespace {

using hosts::Audio;
using hosts::RenderRequest;

// Our objects as the ABI passes them: `self` points at a pointer to the table of entries.
struct BStreamVTable : v3_funknown {
    // The inherited query, ref and unref entries come first and the four stream entries follow,
    // since the plug-in finds each function by its position in the table.
    v3_bstream stream;
};

// Serves as both ref and unref in every table here. The objects live on the stack or inside
// others, so the count is never kept and a plug-in's unref destroys nothing; scope alone decides
// how long they live.
uint32_t V3_API keepRef(void*) { return 1; }

// Clears `out` before refusing, so a caller that tests only the pointer sees null too.
v3_result V3_API refuseQuery(void*, const v3_tuid, void** out)
{
    *out = nullptr;
    return V3_NO_INTERFACE;
}

struct HostApplication {
    // Must stay the first member, here and in the other host objects: the plug-in receives the
    // object's address and reads a table pointer from it. A field placed before it would be taken
    // for the table.
    const v3_host_application_cpp* vtable = &kVTable;

    static v3_result V3_API query(void* self, const v3_tuid iid, void** out)
    {
        // Both ids lead to the same object, because the table starts with the base entries. No
        // reference is added, as none is counted.
        const bool known = v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid);
        *out = known ? self : nullptr;
        return known ? V3_OK : V3_NO_INTERFACE;
    }
    static v3_result V3_API name(void*, v3_str_128 name)
    {
        const char text[] = "vst3_render";
        // `sizeof text` takes in the closing NUL, so 12 units are written into the 128 the caller
        // provides.
        for (size_t n = 0; n < sizeof text; ++n) name[n] = static_cast<int16_t>(text[n]);
        return V3_OK;
    }
    // This host makes no objects for a plug-in; one that asks gets null and an error code.
    static v3_result V3_API make(void*, v3_tuid, v3_tuid, void** out)
    {
        *out = nullptr;
        return V3_NOT_IMPLEMENTED;
    }
    static constexpr v3_host_application_cpp kVTable{{query, keepRef, keepRef}, {name, make}};
};

// A chunk in memory: the plug-in reads what we give it or writes what it keeps.
struct MemoryStream {
    const BStreamVTable* vtable = &kVTable;
    std::string bytes;
    // Never passes `bytes.size()`: read stops at the end, write grows the bytes along with it, and
    // seek refuses to go beyond. The subtractions in read and write rely on that, as they are
    // unsigned and would wrap.
    size_t position = 0;

    static MemoryStream& of(void* self) { return *static_cast<MemoryStream*>(self); }
    static v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done)
    {
        MemoryStream& s = of(self);
        // A short read is no error. With 10 bytes and position 7, a request for 8 copies 3 and
        // reports 3; at the end it copies 0 and still returns V3_OK, so `done` is how the plug-in
        // learns that the data has run out.
        const size_t count = size < 0 ? 0 : std::min(static_cast<size_t>(size), s.bytes.size() - s.position);
        std::memcpy(buffer, s.bytes.data() + s.position, count);
        s.position += count;
        if (done) *done = static_cast<int32_t>(count);
        return V3_OK;
    }
    static v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done)
    {
        MemoryStream& s = of(self);
        if (size < 0) return V3_INVALID_ARG;
        // Overwrites what lies under the write and appends the rest. With 10 bytes and position 7,
        // writing 5 replaces the last 3 with 5, leaving 12 bytes and position 12.
        s.bytes.replace(s.position, std::min(static_cast<size_t>(size), s.bytes.size() - s.position),
                        static_cast<const char*>(buffer), static_cast<size_t>(size));
        s.position += static_cast<size_t>(size);
        if (done) *done = size;
        return V3_OK;
    }
    static v3_result V3_API seek(void* self, int64_t pos, int32_t mode, int64_t* result)
    {
        MemoryStream& s = of(self);
        // A mode that is neither SET nor CUR counts from the end.
        const int64_t base = mode == V3_SEEK_SET ? 0 : mode == V3_SEEK_CUR ? static_cast<int64_t>(s.position)
                                                                           : static_cast<int64_t>(s.bytes.size());
        const int64_t target = base + pos;
        // The end itself is a valid target, from which a read gives nothing and a write appends. A
        // refused seek leaves the position where it was.
        if (target < 0 || target > static_cast<int64_t>(s.bytes.size())) return V3_INVALID_ARG;
        s.position = static_cast<size_t>(target);
        if (result) *result = target;
        return V3_OK;
    }
    static v3_result V3_API tell(void* self, int64_t* pos)
    {
        *pos = static_cast<int64_t>(of(self).position);
        return V3_OK;
    }
    static constexpr BStreamVTable kVTable{{refuseQuery, keepRef, keepRef}, {read, write, seek, tell}};
};

// One parameter's change at frame 0 of a block.
struct ValueQueue {
    const v3_param_value_queue_cpp* vtable = &kVTable;
    v3_param_id id = 0;
    double normalised = 0.0;

    static ValueQueue& of(void* self) { return *static_cast<ValueQueue*>(self); }
    static v3_param_id V3_API paramId(void* self) { return of(self).id; }
    static int32_t V3_API pointCount(void*) { return 1; }
    static v3_result V3_API point(void* self, int32_t index, int32_t* offset, double* value)
    {
        // pointCount reports one point, so 0 is the only valid index.
        if (index != 0) return V3_INVALID_ARG;
        *offset = 0;
        *value = of(self).normalised;
        return V3_OK;
    }
    static v3_result V3_API addPoint(void*, int32_t, double, int32_t*) { return V3_NOT_IMPLEMENTED; }
    static constexpr v3_param_value_queue_cpp kVTable{{refuseQuery, keepRef, keepRef},
                                                      {paramId, pointCount, point, addPoint}};
};

// The block's parameter changes: all of them in the first block, none after.
struct ParamChanges {
    const v3_param_changes_cpp* vtable = &kVTable;
    std::vector<ValueQueue> queues;
    bool delivered = false;

    static ParamChanges& of(void* self) { return *static_cast<ParamChanges*>(self); }
    static int32_t V3_API count(void* self)
    {
        const ParamChanges& c = of(self);
        // Once `delivered` is set the same object reads as empty, so it can be handed to every
        // process call without the changes being sent again.
        return c.delivered ? 0 : static_cast<int32_t>(c.queues.size());
    }
    static v3_param_value_queue** V3_API data(void* self, int32_t index)
    {
        ParamChanges& c = of(self);
        if (c.delivered || index < 0 || index >= static_cast<int32_t>(c.queues.size())) return nullptr;
        // Points into the vector itself, so `queues` must not grow while the plug-in may hold the
        // result; render fills it before the first process call.
        return reinterpret_cast<v3_param_value_queue**>(&c.queues[static_cast<size_t>(index)]);
    }
    static v3_param_value_queue** V3_API add(void*, v3_param_id*, int32_t*) { return nullptr; }
    static constexpr v3_param_changes_cpp kVTable{{refuseQuery, keepRef, keepRef}, {count, data, add}};
};

// Where the plug-in reports its own parameter changes (outputs, an edit in its editor):
// taken and dropped, as this host shows nothing.
struct DroppedQueue {
    const v3_param_value_queue_cpp* vtable = &kVTable;

    static v3_param_id V3_API paramId(void*) { return 0; }
    static int32_t V3_API pointCount(void*) { return 0; }
    static v3_result V3_API point(void*, int32_t, int32_t*, double*) { return V3_INVALID_ARG; }
    // Accepts the point and forgets it. Index 0 is reported each time, and pointCount stays 0.
    static v3_result V3_API addPoint(void*, int32_t, double, int32_t* index)
    {
        if (index) *index = 0;
        return V3_OK;
    }
    static constexpr v3_param_value_queue_cpp kVTable{{refuseQuery, keepRef, keepRef},
                                                      {paramId, pointCount, point, addPoint}};
};

struct DroppedChanges {
    const v3_param_changes_cpp* vtable = &kVTable;
    DroppedQueue queue;

    static int32_t V3_API count(void*) { return 0; }
    static v3_param_value_queue** V3_API data(void*, int32_t) { return nullptr; }
    // Every parameter gets the same queue. That works because the queue stores nothing, so changes
    // to different parameters cannot mix.
    static v3_param_value_queue** V3_API add(void* self, v3_param_id*, int32_t* index)
    {
        if (index) *index = 0;
        return reinterpret_cast<v3_param_value_queue**>(&static_cast<DroppedChanges*>(self)->queue);
    }
    static constexpr v3_param_changes_cpp kVTable{{refuseQuery, keepRef, keepRef}, {count, data, add}};
};

// Stops at the first zero or after 128 units, so a title that fills its array with no terminator
// is not read past its end.
std::string utf8(const int16_t* text)
{
    std::string out;
    for (int n = 0; n < 128 && text[n]; ++n) out.push_back(text[n] < 128 ? static_cast<char>(text[n]) : '?');
    return out;
}

// A bundle folder is resolved to the binary inside it: Module.vst3 gives
// Module.vst3/Contents/x86_64-linux/Module.so. Anything that is not a directory is taken to be the
// binary itself.
std::filesystem::path binaryOf(const std::filesystem::path& plugin)
{
    if (!std::filesystem::is_directory(plugin)) return plugin;
    return plugin / "Contents" / "x86_64-linux" / (plugin.stem().string() + ".so");
}

template <typename T>
void release(T** object)
{
    if (object) v3_cpp_obj_unref(object);
}

int fail(const std::string& message, int code)
{
    std::fprintf(stderr, "vst3_render: %s\n", message.c_str());
    return code;
}

int render(const RenderRequest& request, const Audio& input)
{
    // dlopen searches the system's library paths when a name has no slash; an absolute path makes
    // it open exactly this file.
    const std::filesystem::path binary = std::filesystem::absolute(binaryOf(request.plugin));
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return fail(std::string("cannot load: ") + dlerror(), 2);
    using EntryFn = bool (*)(void*);
    using FactoryFn = v3_plugin_factory** (*)();
    const auto entry = reinterpret_cast<EntryFn>(dlsym(library, "ModuleEntry"));
    const auto exit_module = reinterpret_cast<EntryFn>(dlsym(library, "ModuleExit"));
    const auto get_factory = reinterpret_cast<FactoryFn>(dlsym(library, "GetPluginFactory"));
    if (!entry || !exit_module || !get_factory) return fail("not a VST3 binary (entry points missing)", 2);
    // The module has to be entered before its factory is asked for; the matching exit comes at the
    // end of render, after the last object is released.
    if (!entry(library)) return fail("ModuleEntry refused", 1);

    int code = 1;
    // Declared outside the lambda because the plug-in is given its address at initialize and may
    // use it until terminate, which runs after the lambda has returned.
    HostApplication host;
    auto** host_context = reinterpret_cast<v3_funknown**>(&host);
    v3_plugin_factory** factory = get_factory();
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    bool controller_separate = false;
    // The steps run in a lambda so that a failure at any of them can return early and still reach
    // the teardown below, which releases whatever pointers were set by then.
    [&] {
        if (!factory) return (void)fail("no factory", 1);
        v3_tuid class_id{};
        bool found = false;
        // The first class of the audio category is used. A class whose info cannot be read is
        // passed over and does not end the search.
        for (int32_t n = 0, count = v3_cpp_obj(factory)->num_classes(factory); n < count && !found; ++n) {
            v3_class_info info{};
            if (v3_cpp_obj(factory)->get_class_info(factory, n, &info) != V3_OK) continue;
            if (std::strcmp(info.category, "Audio Module Class") != 0) continue;
            std::memcpy(class_id, info.class_id, sizeof class_id);
            found = true;
        }
        if (!found) return (void)fail("no audio module class", 1);
        if (v3_cpp_obj(factory)->create_instance(factory, class_id, v3_component_iid,
                                                 reinterpret_cast<void**>(&component)) != V3_OK ||
            !component)
            return (void)fail("cannot make the component", 1);
        if (v3_cpp_obj_initialize(component, host_context) != V3_OK) return (void)fail("initialize refused", 1);
        if (v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor) != V3_OK || !processor)
            return (void)fail("no audio processor", 1);

        // The controller names the parameters; a plug-in with its editor apart makes it
        // as a class of its own.
        if (v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller) != V3_OK || !controller) {
            // Drops whatever the failed query may have left, so that the null test after
            // create_instance speaks of that call alone.
            controller = nullptr;
            v3_tuid controller_id{};
            if (v3_cpp_obj(component)->get_controller_class_id(component, controller_id) != V3_OK ||
                v3_cpp_obj(factory)->create_instance(factory, controller_id, v3_edit_controller_iid,
                                                     reinterpret_cast<void**>(&controller)) != V3_OK ||
                !controller)
                return (void)fail("no edit controller", 1);
            // A separate controller needs its own initialize, state and terminate. When the
            // component itself answered the query, the calls made on the component cover both.
            controller_separate = true;
            if (v3_cpp_obj_initialize(controller, host_context) != V3_OK)
                return (void)fail("controller initialize refused", 1);
        }

        // State is restored before parameters are looked up and before activation, so the changes
        // queued for the first block come on top of it.
        if (!request.states.empty()) {
            MemoryStream chunk;
            chunk.bytes = hosts::stateChunk(request.states);
            auto** stream = reinterpret_cast<v3_bstream**>(&chunk);
            if (v3_cpp_obj(component)->set_state(component, stream) != V3_OK)
                return (void)fail("the component refused the state", 1);
            // The component's read has moved the position; without the rewind a separate
            // controller would start reading where the component stopped.
            chunk.position = 0;
            if (controller_separate && v3_cpp_obj(controller)->set_component_state(controller, stream) != V3_OK)
                return (void)fail("the controller refused the state", 1);
        }

        ParamChanges changes;
        DroppedChanges reported;
        for (const auto& [name, plain] : request.params) {
            // The name asked for and each title go through the same symbolKey, so the two are
            // compared in one form. The first parameter that matches is taken.
            const std::string wanted = hosts::symbolKey(name);
            bool matched = false;
            for (int32_t n = 0, count = v3_cpp_obj(controller)->get_parameter_count(controller); n < count; ++n) {
                v3_param_info info{};
                if (v3_cpp_obj(controller)->get_parameter_info(controller, n, &info) != V3_OK) continue;
                if (hosts::symbolKey(utf8(info.title)) != wanted) continue;
                ValueQueue queue;
                queue.id = info.param_id;
                // Queues carry normalised values, and only the plug-in knows each parameter's
                // range and curve, so its controller does the conversion.
                queue.normalised = v3_cpp_obj(controller)->plain_parameter_to_normalised(controller, info.param_id, plain);
                // The queue is copied into the vector; its table pointer stays right because the
                // table is static and not part of the object.
                changes.queues.push_back(queue);
                matched = true;
                break;
            }
            if (!matched) return (void)fail("no parameter " + name, 2);
        }

        // Every audio bus active, each channel fed from the file in order.
        std::vector<int32_t> bus_channels[2];
        for (int direction : {V3_INPUT, V3_OUTPUT}) {
            for (int32_t n = 0, count = v3_cpp_obj(component)->get_bus_count(component, V3_AUDIO, direction);
                 n < count; ++n) {
                v3_bus_info info{};
                if (v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, direction, n, &info) != V3_OK)
                    return (void)fail("no bus info", 1);
                // Buses are activated while the component is still inactive, ahead of
                // setup_processing and set_active.
                v3_cpp_obj(component)->activate_bus(component, V3_AUDIO, direction, n, true);
                bus_channels[direction].push_back(info.channel_count);
            }
        }
        int input_count = 0, output_count = 0;
        for (int32_t c : bus_channels[V3_INPUT]) input_count += c;
        for (int32_t c : bus_channels[V3_OUTPUT]) output_count += c;
        // A plug-in with no audio input is still rendered, with the input file giving only the
        // length; one with no output has nothing to write.
        if (output_count == 0) return (void)fail("no audio output", 1);

        // Must come before set_active. `request.block` is declared as the largest block, and the
        // loop below never sends a longer one.
        v3_process_setup setup{V3_OFFLINE, V3_SAMPLE_32, request.block, request.sample_rate};
        if (v3_cpp_obj(processor)->setup_processing(processor, &setup) != V3_OK)
            return (void)fail("setup_processing refused", 1);
        if (v3_cpp_obj(component)->set_active(component, true) != V3_OK) return (void)fail("set_active refused", 1);
        // The result is not checked, so a plug-in that does not implement this call is rendered
        // all the same.
        v3_cpp_obj(processor)->set_processing(processor, true);

        const size_t block = static_cast<size_t>(request.block);
        // Channels lie one after another, each `block` samples long: with blocks of 64, channel 2
        // starts at 128. The vectors are not resized after this, which keeps the pointers taken
        // below valid.
        std::vector<float> in_blocks(block * static_cast<size_t>(std::max(input_count, 1)));
        std::vector<float> out_blocks(block * static_cast<size_t>(output_count));
        std::vector<float*> in_pointers, out_pointers;
        for (int c = 0; c < input_count; ++c) in_pointers.push_back(&in_blocks[block * c]);
        for (int c = 0; c < output_count; ++c) out_pointers.push_back(&out_blocks[block * c]);
        std::vector<v3_audio_bus_buffers> in_buses, out_buses;
        for (int direction : {V3_INPUT, V3_OUTPUT}) {
            auto& buses = direction == V3_INPUT ? in_buses : out_buses;
            auto& pointers = direction == V3_INPUT ? in_pointers : out_pointers;
            size_t first = 0;
            for (int32_t channels : bus_channels[direction]) {
                v3_audio_bus_buffers bus{};
                bus.num_channels = channels;
                // Each bus gets a slice of the flat pointer list. With buses of 2 and 1 channels,
                // the first starts at pointer 0 and the second at pointer 2.
                bus.channel_buffers_32 = pointers.data() + first;
                buses.push_back(bus);
                first += static_cast<size_t>(channels);
            }
        }

        Audio output;
        output.channels = output_count;
        output.frames = input.frames;
        output.samples.assign(static_cast<size_t>(output.frames) * output_count, 0.0f);
        v3_process_context context{};
        context.sample_rate = request.sample_rate;
        for (int start = 0; start < input.frames; start += request.block) {
            // The last block may be short: 1000 frames in blocks of 256 run as 256, 256, 256 and
            // 232.
            const int frames = std::min(request.block, input.frames - start);
            for (int c = 0; c < input_count; ++c) {
                for (int f = 0; f < frames; ++f) {
                    // File samples are interleaved: in a stereo file, frame 10 of channel 1 is
                    // sample 21. A plug-in channel the file lacks is fed silence, and file
                    // channels beyond the plug-in's inputs are ignored.
                    const size_t at = static_cast<size_t>(start + f) * input.channels + c;
                    in_pointers[c][f] = c < input.channels ? input.samples[at] : 0.0f;
                }
            }
            context.project_time_in_samples = start;
            context.continuous_time_in_samples = start;
            v3_process_data data{};
            data.process_mode = V3_OFFLINE;
            data.symbolic_sample_size = V3_SAMPLE_32;
            data.nframes = frames;
            data.num_input_buses = static_cast<int32_t>(in_buses.size());
            data.num_output_buses = static_cast<int32_t>(out_buses.size());
            data.inputs = in_buses.data();
            data.outputs = out_buses.data();
            data.input_params = reinterpret_cast<v3_param_changes**>(&changes);
            data.output_params = reinterpret_cast<v3_param_changes**>(&reported);
            data.ctx = &context;
            if (v3_cpp_obj(processor)->process(processor, &data) != V3_OK) return (void)fail("process refused", 1);
            // Set only after the first process call returns, since the plug-in reads the queues
            // during that call.
            changes.delivered = true;
            for (int c = 0; c < output_count; ++c) {
                for (int f = 0; f < frames; ++f)
                    output.samples[static_cast<size_t>(start + f) * output_count + c] = out_pointers[c][f];
            }
        }
        // Stops in the reverse order of the start: processing first, then the component.
        v3_cpp_obj(processor)->set_processing(processor, false);
        v3_cpp_obj(component)->set_active(component, false);

        std::string error;
        if (!hosts::writeWav(request.output, output, request.sample_rate, error)) return (void)fail(error, 2);
        code = 0;
    }();

    // A separate controller is terminated before its release. One that is the component itself
    // only gives back the reference its query added, as the component's own terminate follows.
    if (controller) {
        if (controller_separate) v3_cpp_obj_terminate(controller);
        release(controller);
    }
    release(processor);
    if (component) {
        v3_cpp_obj_terminate(component);
        release(component);
    }
    if (factory) release(factory);
    // Comes after the last release, because the objects' code and tables live in the library;
    // dlclose may unmap them, so it goes last.
    exit_module(library);
    dlclose(library);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    RenderRequest request;
    std::string error;
    // The command line and the input file are both checked before the plug-in is loaded, so bad
    // input is reported without running any of its code.
    if (!hosts::parseRequest(argc, argv, request, error)) return fail(error, 2);
    Audio input;
    if (!hosts::readWav(request.input, input, error)) return fail(error, 2);
    return render(request, input);
}
