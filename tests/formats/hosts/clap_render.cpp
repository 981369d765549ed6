// A CLAP host of the smallest kind, through the format's headers alone: loads a plug-in's
// binary, makes its first plug-in, loads string state from a chunk as a session does,
// sends parameter values as events of the first block as a DAW does, and processes a WAV
// file in blocks of a given size. See loader_common.h for the command line.
// Exit 0 when the output is written, 1 when the plug-in refuses a call, 2 for bad input.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clap/entry.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "loader_common.h"

namespace {

using hosts::Audio;
using hosts::RenderRequest;

// Null is the answer for every extension id, so the plug-in has to manage with the core calls
// alone.
const void* CLAP_ABI noHostExtension(const clap_host_t*, const char*) { return nullptr; }
// Fills the restart, process and callback slots alike. The render loop calls process() for each
// block without being asked, and on_main_thread() is never called, so a plug-in that waits for
// that callback gets none.
void CLAP_ABI ignoreRequest(const clap_host_t*) {}

// Has static storage because create_plugin() is handed its address and the plug-in may use it
// until it is destroyed.
const clap_host_t kHost{CLAP_VERSION_INIT, nullptr, "clap_render", "", "", "1", noHostExtension,
                        ignoreRequest,     ignoreRequest, ignoreRequest};

// Feeds the state chunk to the plug-in through a clap_istream_t whose ctx points here. The reader
// has to outlive the load() call, and position carries over from one read to the next.
struct ChunkReader {
    std::string bytes;
    size_t position = 0;

    static int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, uint64_t size)
    {
        auto& self = *static_cast<ChunkReader*>(stream->ctx);
        // Never hands out more than is left. With 40 bytes held and requests of 32, the calls
        // return 32, 8 and then 0, which CLAP reads as the end of the stream.
        const size_t count = std::min(static_cast<size_t>(size), self.bytes.size() - self.position);
        std::memcpy(buffer, self.bytes.data() + self.position, count);
        self.position += count;
        return static_cast<int64_t>(count);
    }
};

// The block's events: every parameter value in the first block, none after.
struct EventList {
    // get() returns pointers into this vector, so it must not grow once processing has begun.
    std::vector<clap_event_param_value_t> values;
    // Set after the first process() call. From then on size() answers 0 and get() null, so the
    // same values are not sent again with each block.
    bool delivered = false;

    static uint32_t CLAP_ABI size(const clap_input_events_t* list)
    {
        const auto& self = *static_cast<const EventList*>(list->ctx);
        return self.delivered ? 0 : static_cast<uint32_t>(self.values.size());
    }
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t* list, uint32_t index)
    {
        const auto& self = *static_cast<const EventList*>(list->ctx);
        if (self.delivered || index >= self.values.size()) return nullptr;
        return &self.values[index].header;
    }
};

// Answering true says the event was taken, so the plug-in does not see a full queue when it
// reports its own changes.
bool CLAP_ABI dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// A .clap is one shared object on Linux.

int fail(const std::string& message, int code)
{
    std::fprintf(stderr, "clap_render: %s\n", message.c_str());
    return code;
}

// Takes the plug-in through the order CLAP asks for: create, init, query extensions, load state,
// activate, start processing, process, and then the same steps undone. The caller must have run
// the entry's init() before and may run deinit() only after this returns.
int render(const RenderRequest& request, const Audio& input, const clap_plugin_entry_t& entry)
{
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) < 1) return fail("no plug-in factory", 1);
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    if (!descriptor || !descriptor->id) return fail("no descriptor", 1);
    const clap_plugin_t* plugin = factory->create_plugin(factory, &kHost, descriptor->id);
    if (!plugin) return fail("cannot make the plug-in", 1);
    // Stays 1 through each early return below and becomes 0 only once the WAV file is in place.
    int code = 1;
    bool activated = false, processing = false;
    // The body is a lambda so that each refusal can simply return and still reach the teardown
    // after it, which looks at the two flags to see how far things got.
    [&] {
        // Extensions may be queried only after init() has succeeded.
        if (!plugin->init(plugin)) return (void)fail("init refused", 1);
        const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        const auto* ports =
            static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
        // Only the port list is needed in each run. A missing state extension matters just when
        // states were given, and a missing parameter extension just when parameters were.
        if (!ports) return (void)fail("no audio ports", 1);

        if (!request.states.empty()) {
            if (!state) return (void)fail("no state extension", 1);
            // The state goes in before activation, while the parameter values follow later as
            // events of the first block.
            ChunkReader chunk{hosts::stateChunk(request.states)};
            const clap_istream_t stream{&chunk, ChunkReader::read};
            if (!state->load(plugin, &stream)) return (void)fail("the plug-in refused the state", 1);
        }

        EventList events;
        for (const auto& [name, plain] : request.params) {
            // Both the wanted name and the plug-in's own go through symbolKey(), so a display name
            // and its symbol match the same parameter.
            const std::string wanted = hosts::symbolKey(name);
            bool matched = false;
            // Without the extension the count is 0, the loop does not run and the name is reported
            // as unknown. The first match ends the search.
            for (uint32_t n = 0, count = params ? params->count(plugin) : 0; n < count && !matched; ++n) {
                clap_param_info_t info{};
                if (!params->get_info(plugin, n, &info) || hosts::symbolKey(info.name) != wanted) continue;
                clap_event_param_value_t value{};
                // The fields are size, time, space, type and flags. Time 0 puts each value on the
                // first frame of the block, which also keeps the list in the time order CLAP
                // requires.
                value.header = {sizeof value, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                value.param_id = info.id;
                // The cookie is the plug-in's own pointer from get_info(), handed back so it can
                // find the parameter without a search.
                value.cookie = info.cookie;
                // In CLAP -1 is the wildcard for note, port, channel and key, so the value applies
                // to the whole parameter and not to one voice.
                value.note_id = -1;
                value.port_index = value.channel = value.key = -1;
                value.value = plain;
                events.values.push_back(value);
                matched = true;
            }
            if (!matched) return (void)fail("no parameter " + name, 2);
        }

        std::vector<uint32_t> port_channels[2];  // [0] inputs, [1] outputs
        for (int is_output = 0; is_output < 2; ++is_output) {
            // CLAP asks "is it an input", the reverse of is_output, hence the negation.
            for (uint32_t n = 0, count = ports->count(plugin, !is_output); n < count; ++n) {
                clap_audio_port_info_t info{};
                if (!ports->get(plugin, n, !is_output, &info)) return (void)fail("no port info", 1);
                port_channels[is_output].push_back(info.channel_count);
            }
        }
        int input_count = 0, output_count = 0;
        for (uint32_t c : port_channels[0]) input_count += static_cast<int>(c);
        for (uint32_t c : port_channels[1]) output_count += static_cast<int>(c);
        if (output_count == 0) return (void)fail("no audio output", 1);

        const uint32_t block = static_cast<uint32_t>(request.block);
        // The smallest block is announced as 1 frame because the last one may be short: 1000
        // frames in blocks of 256 run as 256, 256, 256 and 232.
        if (!plugin->activate(plugin, request.sample_rate, 1, block)) return (void)fail("activate refused", 1);
        activated = true;
        if (!plugin->start_processing(plugin)) return (void)fail("start_processing refused", 1);
        processing = true;

        // The planar buffers get their full size here, since the pointers taken below would dangle
        // if they grew. At least one channel is allotted even for a plug-in without inputs.
        std::vector<float> in_blocks(block * static_cast<size_t>(std::max(input_count, 1)));
        std::vector<float> out_blocks(block * static_cast<size_t>(output_count));
        std::vector<float*> in_pointers, out_pointers;
        for (int c = 0; c < input_count; ++c) in_pointers.push_back(&in_blocks[block * c]);
        for (int c = 0; c < output_count; ++c) out_pointers.push_back(&out_blocks[block * c]);
        std::vector<clap_audio_buffer_t> in_ports, out_ports;
        for (int is_output = 0; is_output < 2; ++is_output) {
            auto& buffers = is_output ? out_ports : in_ports;
            auto& pointers = is_output ? out_pointers : in_pointers;
            size_t first = 0;
            for (uint32_t channels : port_channels[is_output]) {
                // Each port takes a run of the flat pointer list: ports of 1 and 2 channels start
                // at entries 0 and 1. The list must be complete before this, as the ports keep
                // addresses inside it. The null is the 64-bit buffer, which is not offered.
                buffers.push_back({pointers.data() + first, nullptr, channels, 0, 0});
                first += channels;
            }
        }
        const clap_input_events_t in_events{&events, EventList::size, EventList::get};
        const clap_output_events_t out_events{nullptr, dropEvent};

        Audio output;
        output.channels = output_count;
        output.frames = input.frames;
        output.samples.assign(static_cast<size_t>(output.frames) * output_count, 0.0f);
        for (int start = 0; start < input.frames; start += request.block) {
            const int frames = std::min(request.block, input.frames - start);
            for (int c = 0; c < input_count; ++c) {
                for (int f = 0; f < frames; ++f) {
                    // Interleaved samples become one buffer per channel: in a stereo file, frame 3
                    // of channel 1 is sample 3 * 2 + 1 = 7. For a channel the file lacks, the
                    // index is computed but not read, and silence goes in.
                    const size_t at = static_cast<size_t>(start + f) * input.channels + c;
                    in_pointers[c][f] = c < input.channels ? input.samples[at] : 0.0f;
                }
            }
            clap_process_t process{};
            // Counts frames since the start, so it grows by one block per call. The transport
            // pointer stays null from the zeroed struct, which tells the plug-in that the host
            // runs freely.
            process.steady_time = start;
            process.frames_count = static_cast<uint32_t>(frames);
            process.audio_inputs = in_ports.data();
            process.audio_outputs = out_ports.data();
            process.audio_inputs_count = static_cast<uint32_t>(in_ports.size());
            process.audio_outputs_count = static_cast<uint32_t>(out_ports.size());
            process.in_events = &in_events;
            process.out_events = &out_events;
            if (plugin->process(plugin, &process) == CLAP_PROCESS_ERROR) return (void)fail("process failed", 1);
            // Must come after process(), because the plug-in reads the event list during that
            // call.
            events.delivered = true;
            for (int c = 0; c < output_count; ++c) {
                for (int f = 0; f < frames; ++f)
                    output.samples[static_cast<size_t>(start + f) * output_count + c] = out_pointers[c][f];
            }
        }
        std::string error;
        if (!hosts::writeWav(request.output, output, request.sample_rate, error)) return (void)fail(error, 2);
        code = 0;
    }();
    // Undoes the start in reverse, as CLAP demands: processing stops before deactivation, and both
    // come before destroy().
    if (processing) plugin->stop_processing(plugin);
    if (activated) plugin->deactivate(plugin);
    plugin->destroy(plugin);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    RenderRequest request;
    std::string error;
    if (!hosts::parseRequest(argc, argv, request, error)) return fail(error, 2);
    Audio input;
    if (!hosts::readWav(request.input, input, error)) return fail(error, 2);

    // By its absolute path: never one the loader's search would find instead.
    const std::string path = std::filesystem::absolute(request.plugin).string();
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a render. RTLD_LOCAL
    // keeps the plug-in's symbols from serving libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return fail(std::string("cannot load: ") + dlerror(), 2);
    // clap_entry is a data symbol, a struct and not a function, so the address found is used
    // directly.
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry"));
    if (!entry) return fail("not a CLAP binary (no clap_entry)", 2);
    // The version is checked first, and an incompatible entry's init() is not called.
    if (!clap_version_is_compatible(entry->clap_version) || !entry->init(path.c_str()))
        return fail("the entry refused to start", 1);
    const int code = render(request, input, *entry);
    // render() has already destroyed the plug-in by now. The entry lives inside the library, so
    // unloading comes last.
    entry->deinit();
    dlclose(library);
    return code;
}
