/*
 * Turns a checked Patch into loaded modules wired to each other and renders them block by block
 * into audio files. The constructor does the wiring in a fixed order: load the modules and set
 * their pins, join the connections, resolve the outputs, settle the length, sort the modules so
 * that feeders come first, then open the output files and the hosts. During a render each module's
 * Sink hands its output blocks to the FeedSources of the modules it feeds and to the Writers of
 * its files, which works without copies between modules only because of that sorting. After the
 * last renderBlock() or renderAll(), finish() closes the files and gives them their names.
 */
#include "modhost/patch_runner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <queue>
#include <set>

#include "modhost/audio_instance.h"
#include "modhost/audio_io.h"
#include "modhost/editor_instance.h"
#include "modhost/file_source.h"
#include "modhost/files.h"
#include "modhost/module_instance.h"

namespace modhost {
namespace {

// The prefix of a complaint. A patch that was not read from a file may carry no places, and then
// no stray ": " appears.
std::string at(const std::string& place) { return place.empty() ? std::string() : place + ": "; }

// Both tests ask for a slot of 0 or more, the number under which the Sink and the hosts know an
// audio pin. A direction other than output counts as an input.
bool isAudioOutput(const PinInfo& pin) { return pin.data_type == PinAudio && pin.direction == PinOutput && pin.slot >= 0; }
bool isAudioInput(const PinInfo& pin) { return pin.data_type == PinAudio && pin.direction != PinOutput && pin.slot >= 0; }

std::string whatItIs(const PinInfo& pin)
{
    if (pin.data_type != PinAudio) return std::string("is not an audio pin (") + dataTypeName(pin.data_type) + ")";
    return pin.direction == PinOutput ? "is an output" : "is an input";
}

// The declared number of the pin a setting, connection or output names; an empty name
// is the first audio output.
int pinOf(const AudioHost& host, const std::string& module, const std::string& name, const std::string& place)
{
    // The first in declared order. A module without an audio output is an error here, so the
    // callers get a valid index into host.pins() or an exception.
    if (name.empty()) {
        for (const PinInfo& pin : host.pins())
            if (isAudioOutput(pin)) return pin.declared;
        throw PatchError(at(place) + "module \"" + module + "\" has no audio output");
    }
    const int pin = host.findPin(name);
    if (pin >= 0) return pin;
    std::string known;
    for (const PinInfo& p : host.pins()) known += (known.empty() ? "\"" : ", \"") + p.name + "\"";
    throw PatchError(at(place) + "unknown pin \"" + name + "\" of module \"" + module + "\"; the pins are " + known);
}

// An input fed by another module's output: that output's block of the present block,
// streaming as the output last reported.
class FeedSource final : public Source {
public:
    bool streaming() const override { return m_streaming; }
    bool heldBetweenEdges() const override { return false; }
    void fill(int64_t, float* out, int32_t n) override
    {
        // Copies what the feeding module delivered and fills the rest with silence: with 64
        // samples at hand and 100 asked for, 36 zeros follow. Before the first block the span is
        // empty and the whole of it is silence.
        const size_t have = std::min(m_block.size(), static_cast<size_t>(n));
        std::copy_n(m_block.data(), have, out);
        std::fill(out + have, out + n, 0.0f);
    }
    std::string describe() const override { return "connection"; }

    // Keeps a view and no copy. The samples belong to the sender, so they must stay in place until
    // the receiver has run, which the running order arranges within one block.
    void setBlock(std::span<const float> block) { m_block = block; }
    void setStreaming(bool streaming) { m_streaming = streaming; }

private:
    std::span<const float> m_block;
    bool m_streaming = false;
};

// The library a module names, taken from the one folder the user allows, by its file
// name; refused when that name leads out of the folder (".." or a link).
std::string pinnedLibrary(const std::string& folder, const PatchModule& entry)
{
    std::error_code ec;
    // Links in the folder's own path are resolved here, because the comparison below is between
    // resolved paths and would otherwise fail for a folder that is itself reached through a link.
    const std::filesystem::path allowed = std::filesystem::canonical(pathOfUtf8(folder), ec);
    if (ec || !std::filesystem::is_directory(allowed))
        throw PatchError("--plugins " + folder + " is not a folder");
    // Only the last part of the patch's path counts: "/home/fx/gain.so" is looked up as "gain.so"
    // in the allowed folder.
    const std::filesystem::path name = pathOfUtf8(entry.library).filename();
    // A missing file does not fail at this step; the loader reports it later. A link is followed,
    // so one that leads elsewhere ends up with another parent folder and is refused.
    const std::filesystem::path candidate = std::filesystem::weakly_canonical(allowed / name, ec);
    if (ec || name.empty() || name == "." || name == ".." || candidate.parent_path() != allowed)
        throw PatchError(at(entry.place) + "library \"" + entry.library + "\" of module \"" + entry.name +
                         "\" is not a file in --plugins " + folder);
    return utf8OfPath(candidate);
}

}  // namespace

// One connection, seen from the sender. The pointers stay good because modules and sources are
// held through unique_ptr and do not move when the vectors around them do.
struct PatchRunner::Feed {
    Running* to;
    int to_pin;
    FeedSource* source;  // owned by the receiving module
};

struct PatchRunner::Writer {
    std::unique_ptr<AudioWriter> file;
    OutputReport report;
    std::string error;  // the first failure; the render stops at it
};

// Where one module's output blocks and output statuses go.
class PatchRunner::Sink final : public OutputSink {
public:
    void prepare(const AudioHost& host)
    {
        // Sized before any feed or writer is added, since addFeed() and addWriter() index it
        // unchecked. Blocks arrive by declared pin number and statuses by slot, so a second table
        // leads from slot to pin, with -1 for slots nobody declared.
        m_byPin.assign(host.pins().size(), {});
        for (const PinInfo& pin : host.pins()) {
            if (pin.slot < 0) continue;
            if (static_cast<size_t>(pin.slot) >= m_pinOfSlot.size()) m_pinOfSlot.resize(static_cast<size_t>(pin.slot) + 1, -1);
            m_pinOfSlot[static_cast<size_t>(pin.slot)] = pin.declared;
        }
    }
    void addFeed(int declared, Feed* feed) { m_byPin[static_cast<size_t>(declared)].feeds.push_back(feed); }
    void addWriter(int declared, Writer* writer) { m_byPin[static_cast<size_t>(declared)].writers.push_back(writer); }

    void block(int declared, std::span<const float> samples) override
    {
        const auto pin = static_cast<size_t>(declared);
        if (pin >= m_byPin.size()) return;
        for (Feed* feed : m_byPin[pin].feeds) feed->source->setBlock(samples);
        for (Writer* writer : m_byPin[pin].writers) {
            // After its first failure a writer gets no more samples, so the message that is kept
            // is the one of the original error.
            if (!writer->error.empty()) continue;
            // An empty error means "no failure" to renderBlock(), so a failed write that gives no
            // reason is given a text here.
            if (!writer->file->write(samples.data(), samples.size(), &writer->error) && writer->error.empty())
                writer->error = "write error";
        }
    }
    // The status reaches every input the output feeds, at its frame.
    void status(int32_t slot, int32_t status, int64_t frame) override;

private:
    struct Takers {
        std::vector<Feed*> feeds;
        std::vector<Writer*> writers;
    };
    std::vector<Takers> m_byPin;
    std::vector<int> m_pinOfSlot;
};

// Members are destroyed in reverse order of declaration, so the library goes after the host and
// the editor whose code it holds. The sink goes before the host, which is why the destructor of
// PatchRunner detaches it first.
struct PatchRunner::Running {
    std::string name;
    std::shared_ptr<PluginLibrary> library;  // shared by the modules of one library
    std::unique_ptr<AudioHost> host;
    std::unique_ptr<EditorInstance> editor;  // made after the host, gone before it
    std::vector<std::pair<int, PinValue>> editor_pins;  // the patch's values of non-audio pins
    Sink sink;
    std::vector<std::string> fed_by;  // per declared pin: where its source was set, if it has one
    std::vector<Running*> upstream;
};

// Defined down here because it reaches into Running, which itself holds a Sink by value and so has
// to come after the class.
void PatchRunner::Sink::status(int32_t slot, int32_t status, int64_t frame)
{
    // Slots outside the table and slots without a pin are ignored, so the lookups below need no
    // further check.
    if (slot < 0 || static_cast<size_t>(slot) >= m_pinOfSlot.size() || m_pinOfSlot[static_cast<size_t>(slot)] < 0) return;
    for (Feed* feed : m_byPin[static_cast<size_t>(m_pinOfSlot[static_cast<size_t>(slot)])].feeds) {
        feed->source->setStreaming(status == PinStreaming);
        feed->to->host->setInputStatus(feed->to_pin, status, frame);
    }
}

PatchRunner::PatchRunner(const Patch& patch, const std::string& library_folder)
    : m_sampleRate(patch.sample_rate), m_blockSize(patch.block_size)
{
    // Stays at -1 as long as no source reports a length, which is how the choice of the render's
    // length below tells "no file source" from a file of 0 frames.
    int64_t longest_file = -1;
    std::vector<NamedFile> inputs{{patch.file, "the patch"}};
    std::vector<std::unique_ptr<Running>> made;  // in the order of the file
    std::map<std::string, Running*> by_name;
    // Needed only while loading. Each module holds its own share of its library, so the libraries
    // stay loaded after this map is gone.
    Libraries libraries;
    for (const PatchModule& entry : patch.modules) {
        const std::string path = library_folder.empty() ? entry.library : pinnedLibrary(library_folder, entry);
        made.push_back(makeModule(entry, path, patch.folder, longest_file, inputs, libraries));
        by_name.emplace(made.back()->name, made.back().get());
    }
    // The pointers behind this lookup stay valid after the modules are sorted, because sorting
    // moves the unique_ptrs and not the modules.
    auto find = [&](const PinRef& ref, const std::string& place) -> Running& {
        const auto found = by_name.find(ref.module);
        if (found == by_name.end()) throw PatchError(at(place) + "unknown module \"" + ref.module + "\"");
        return *found->second;
    };
    for (const Connection& connection : patch.connections)
        connect(find(connection.from, connection.place), connection.from.pin, find(connection.to, connection.place),
                connection.to.pin, connection.place);
    std::vector<int> output_pins;
    std::vector<NamedFile> output_files;
    for (const PatchOutput& output : patch.outputs) {
        output_pins.push_back(outputPin(find(output.from, output.place), output));
        output_files.push_back({output.path, at(output.place) + "output"});
    }

    // A given duration wins over the files: 0.5 seconds at 44100 Hz are 22050 frames. Without one,
    // the longest file source decides.
    if (patch.seconds)
        m_totalFrames = std::llround(*patch.seconds * m_sampleRate);
    else if (longest_file >= 0)
        m_totalFrames = longest_file;
    else
        throw PatchError(at(patch.place) + "the patch has no \"duration\", and no file source to take its length from");

    // Throws if the connections form a cycle. From here on m_modules is in running order, no
    // longer in the order of the patch.
    m_modules = inConnectionOrder(std::move(made), patch.connections);

    // Every check is made before the first output is opened, so that a refused patch
    // leaves every file as it was.
    if (const std::string why = outputsRefusal(output_files, inputs); !why.empty()) throw PatchError(why);
    for (size_t i = 0; i < patch.outputs.size(); ++i) {
        const PatchOutput& output = patch.outputs[i];
        // Always finds a module: the name was looked up once already when output_pins was filled,
        // and names are unique in the patch.
        const auto from = std::find_if(m_modules.begin(), m_modules.end(),
                                       [&](const auto& module) { return module->name == output.from.module; });
        addOutput(**from, output_pins[i], output);
    }
    for (auto& module : m_modules) {
        // By now the sources, the pin values and the scheduled changes have been handed to the
        // host. The editor starts on an open host, and the sink, which lives inside the same
        // Running, is attached last.
        module->host->open();
        // The editor takes over the patch's pins and tells the module the parameters it
        // derives from them.
        if (module->editor) startEditor(*module->editor, module->editor_pins);
        module->host->setOutputSink(&module->sink);
    }
}

std::unique_ptr<PatchRunner::Running> PatchRunner::makeModule(const PatchModule& entry, const std::string& library_path,
                                                              const std::string& folder, int64_t& longest_file,
                                                              std::vector<NamedFile>& inputs, Libraries& libraries)
{
    auto module = std::make_unique<Running>();
    module->name = entry.name;
    std::string error;
    // A reference into the map, so loading fills the entry in place. A second module with the same
    // path finds it filled, shares the library and adds no second entry to the list of files read.
    std::shared_ptr<PluginLibrary>& library = libraries[library_path];
    if (!library) {
        library = PluginLibrary::load(library_path, &error);
        if (!library) throw PatchError(at(entry.place) + error);
        inputs.push_back({library->path(), "the library of module \"" + entry.name + "\""});
    }
    module->library = library;
    module->host = createAudioHost(*module->library, &error);
    if (!module->host) throw PatchError(at(entry.place) + error);
    AudioHost& host = *module->host;
    host.setSampleRate(static_cast<float>(m_sampleRate));
    host.setBlockSize(m_blockSize);
    module->sink.prepare(host);
    module->fed_by.assign(host.pins().size(), {});
    if (entry.editor) {
        // An editor needs a host of this one kind. For any other the cast gives null, and asking
        // for an editor in the patch is then an error, not something passed over.
        auto* audio = dynamic_cast<ModuleInstance*>(module->host.get());
        if (!audio)
            throw PatchError(at(entry.place) + "module \"" + entry.name + "\" has no editor (" + library_path +
                             " uses the legacy interface)");
        module->editor = EditorInstance::create(*module->library, *audio, &error);
        if (!module->editor) throw PatchError(at(entry.place) + error);
        module->editor->setFileDirectory(folder);
    }

    for (const PinSetting& setting : entry.pins) {
        const int pin = pinOf(host, entry.name, setting.pin, setting.place);
        const PinInfo& info = host.pins()[static_cast<size_t>(pin)];
        if (info.data_type == PinAudio) {
            if (info.direction == PinOutput) throw PatchError(at(setting.place) + "pin \"" + info.name + "\" is an output");
            // Reset for each pin, so a source that reports no length leaves -1 and cannot change
            // the maximum below.
            int64_t frames = -1;
            if (const std::string file = sourceFilePath(setting.value, folder); !file.empty())
                inputs.push_back({file, "the file source of \"" + entry.name + "." + info.name + "\""});
            auto source = makeSource(setting.value, m_sampleRate, folder, &frames, &error);
            if (!source) throw PatchError(at(setting.place) + error);
            longest_file = std::max(longest_file, frames);
            host.setSource(pin, std::move(source));
            // Marks the input as taken, so that connect() refuses a connection to the same pin and
            // can name the place of this setting.
            module->fed_by[static_cast<size_t>(pin)] = setting.place.empty() ? "a pin setting" : setting.place;
            continue;
        }
        // Parsed against the pin's own description, so a value that does not suit the pin is
        // refused before anything runs.
        auto value = parsePinValue(info, setting.value, &error);
        if (!value) throw PatchError(at(setting.place) + error);
        // The editor takes the stored values over when it starts.
        if (module->editor)
            module->editor_pins.push_back({pin, *value});
        else
            host.setPinValue(pin, *value);
    }
    for (const PinChange& change : entry.changes) {
        const int pin = pinOf(host, entry.name, change.pin, change.place);
        const PinInfo& info = host.pins()[static_cast<size_t>(pin)];
        if (info.data_type == PinAudio)
            throw PatchError(at(change.place) + "pin changes at a time are for non-audio pins; use a source for \"" +
                             info.name + "\"");
        auto value = parsePinValue(info, change.value, &error);
        if (!value) throw PatchError(at(change.place) + error);
        // Times become frames by rounding to the nearest: 0.25 seconds at 48000 Hz is frame 12000.
        // Unlike the settings above, changes go to the host even when the module has an editor.
        host.schedulePinValue(std::llround(change.seconds * m_sampleRate), pin, *value);
    }
    return module;
}

void PatchRunner::connect(Running& from, const std::string& out_name, Running& to, const std::string& in_name,
                          const std::string& place)
{
    const int out = pinOf(*from.host, from.name, out_name, place);
    // An empty input name would come back as the first audio output, which the check for an audio
    // input below then refuses.
    const int in = pinOf(*to.host, to.name, in_name, place);
    const PinInfo& out_pin = from.host->pins()[static_cast<size_t>(out)];
    const PinInfo& in_pin = to.host->pins()[static_cast<size_t>(in)];
    if (!isAudioOutput(out_pin))
        throw PatchError(at(place) + "a connection runs from an audio output, and \"" + from.name + "." + out_pin.name +
                         "\" " + whatItIs(out_pin));
    if (!isAudioInput(in_pin))
        throw PatchError(at(place) + "a connection runs to an audio input, and \"" + to.name + "." + in_pin.name + "\" " +
                         whatItIs(in_pin));
    // An output may feed many inputs, but an input takes one source, since setSource() gives it a
    // single one. The first taker leaves its place here for the complaint about the second.
    std::string& fed_by = to.fed_by[static_cast<size_t>(in)];
    if (!fed_by.empty())
        throw PatchError(at(place) + "two sources on one input: \"" + to.name + "." + in_pin.name + "\" is fed at " +
                         fed_by + " already");
    fed_by = place.empty() ? "a connection" : place;

    auto source = std::make_unique<FeedSource>();
    // The raw pointer is taken before the host receives the source. Each Feed is allocated by
    // itself, so the pointer given to the sink survives the growth of m_feeds.
    m_feeds.push_back(std::make_unique<Feed>(Feed{&to, in, source.get()}));
    from.sink.addFeed(out, m_feeds.back().get());
    to.host->setSource(in, std::move(source));
    // Two connections between the same modules enter the feeder twice. inConnectionOrder() counts
    // it twice and also takes it off twice, so the sums agree.
    to.upstream.push_back(&from);
}

// Kept apart from addOutput() so that a wrong pin is found while no output file has been opened
// yet.
int PatchRunner::outputPin(Running& from, const PatchOutput& output)
{
    const int pin = pinOf(*from.host, from.name, output.from.pin, output.place);
    const PinInfo& info = from.host->pins()[static_cast<size_t>(pin)];
    if (!isAudioOutput(info)) throw PatchError(at(output.place) + "pin \"" + info.name + "\" is not an audio output");
    return pin;
}

void PatchRunner::addOutput(Running& from, int pin, const PatchOutput& output)
{
    const PinInfo& info = from.host->pins()[static_cast<size_t>(pin)];
    auto writer = std::make_unique<Writer>();
    std::string error;
    switch (output.format) {
    case OutputFormat::Wav: writer->file = AudioWriter::openWav(output.path, static_cast<int>(m_sampleRate), 1, &error); break;
    case OutputFormat::Csv: writer->file = AudioWriter::openCsv(output.path, &error); break;
    case OutputFormat::Raw: writer->file = AudioWriter::openRaw(output.path, &error); break;
    }
    if (!writer->file) throw PatchError(at(output.place) + error);
    writer->report = {from.name, info.name, output.path};
    // The sink only borrows the writer; m_writers owns it, and the move into that vector leaves
    // the address unchanged.
    from.sink.addWriter(pin, writer.get());
    m_writers.push_back(std::move(writer));
}

std::vector<std::unique_ptr<PatchRunner::Running>> PatchRunner::inConnectionOrder(
    std::vector<std::unique_ptr<Running>> left, const std::vector<Connection>& connections)
{
    // A module runs after every module that feeds it, otherwise in the order of the file:
    // of the modules whose feeds have all run, the first in the file goes next. In time
    // linear in the connections (and a logarithm), whatever the shape of the patch.
    std::map<const Running*, size_t> place_in_file;
    for (size_t i = 0; i < left.size(); ++i) place_in_file.emplace(left[i].get(), i);
    std::vector<size_t> waiting_for(left.size(), 0);          // feeds not yet placed
    std::vector<std::vector<size_t>> feeds_into(left.size());  // by place in the file
    for (size_t i = 0; i < left.size(); ++i) {
        for (const Running* from : left[i]->upstream) {
            feeds_into[place_in_file.at(from)].push_back(i);
            ++waiting_for[i];
        }
    }
    // std::greater turns the queue round so that the smallest place in the file comes out first.
    // With "out", "osc" and "lfo" in the file and osc feeding out, osc and lfo are ready at the
    // start; osc goes first and releases out, whose place 0 puts it ahead of lfo: osc, out, lfo.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
    for (size_t i = 0; i < left.size(); ++i)
        if (waiting_for[i] == 0) ready.push(i);
    std::vector<std::unique_ptr<Running>> ordered;
    while (!ready.empty()) {
        const size_t next = ready.top();
        ready.pop();
        for (size_t fed : feeds_into[next])
            if (--waiting_for[fed] == 0) ready.push(fed);
        ordered.push_back(std::move(left[next]));
    }
    // Moved modules leave null pointers behind, but the vector keeps its length, so equal sizes
    // mean that every module was placed.
    if (ordered.size() == left.size()) return ordered;

    // Every module left waits for another one left: walk up the feeds until a module
    // comes round again.
    std::vector<const Running*> walked;
    std::set<const Running*> seen;
    const Running* walker = nullptr;
    for (const auto& module : left)
        if (module) {
            walker = module.get();
            break;
        }
    // A module that was placed has a count of 0, one that was not still waits for something. So
    // each module left has a feeder that is left too, and the search below always finds one.
    auto isLeft = [&](const Running* module) { return waiting_for[place_in_file.at(module)] > 0; };
    while (seen.insert(walker).second) {
        walked.push_back(walker);
        walker = *std::find_if(walker->upstream.begin(), walker->upstream.end(), isLeft);
    }
    // The signal runs from `walker` into the last module walked, and from each module
    // walked into the one walked before it, back to `walker`.
    const auto first = static_cast<size_t>(std::find(walked.begin(), walked.end(), walker) - walked.begin());
    std::string cycle = walker->name;
    for (size_t i = walked.size(); i-- > first;) cycle += " -> " + walked[i]->name;
    std::string place;
    for (const Connection& c : connections)
        if (place.empty() && c.from.module == walker->name && c.to.module == walked.back()->name) place = c.place;
    throw PatchError(at(place) + "the connections form a cycle: " + cycle);
}

PatchRunner::~PatchRunner()
{
    // All sinks are detached before the first module goes, so a host that reports something while
    // it is torn down cannot reach a receiver that no longer exists.
    for (auto& module : m_modules) module->host->setOutputSink(nullptr);
    while (!m_modules.empty()) m_modules.pop_back();
}

bool PatchRunner::renderBlock()
{
    if (m_done >= m_totalFrames) return false;
    // The last block is cut to what is left: 100 frames in blocks of 64 are rendered as 64 and 36.
    const auto n = static_cast<int32_t>(std::min<int64_t>(m_blockSize, m_totalFrames - m_done));
    // The order matters: a module reads the blocks its feeders left during this same pass.
    for (auto& module : m_modules) module->host->run(n);
    // A sink only notes a failed write, as it is called from within a host's run. The error is
    // raised here, once the modules have finished the block, and m_done is not moved on.
    for (const auto& writer : m_writers)
        if (!writer->error.empty()) throw PatchError(writer->error);
    m_done += n;
    return m_done < m_totalFrames;
}

void PatchRunner::renderAll(const std::function<void(int64_t, int64_t)>& progress)
{
    // Throws whatever renderBlock() throws. A patch of 0 frames renders nothing and never calls
    // the progress function.
    while (m_done < m_totalFrames) {
        renderBlock();
        if (progress) progress(m_done, m_totalFrames);
    }
}

void PatchRunner::finish()
{
    if (m_finished) return;
    // Set before the work, so a second call does nothing even if the first one threw.
    m_finished = true;
    std::string first;
    // Closes the remaining files even after one has failed, and reports the first failure once all
    // have been tried.
    for (const auto& writer : m_writers) {
        std::string error;
        if (!writer->file->close(&error) && first.empty()) first = error;
    }
    if (!first.empty()) throw PatchError(first);
    // Named only when every file is whole: a failure keeps all the old files.
    for (const auto& writer : m_writers) {
        std::string error;
        if (!writer->file->publish(&error)) throw PatchError(error);
    }
}

std::vector<PatchRunner::ModuleReport> PatchRunner::modules() const
{
    std::vector<ModuleReport> reports;
    // In running order, which may differ from the order of the patch. The host pointers are
    // borrowed and end with the runner.
    for (const auto& module : m_modules) reports.push_back({module->name, module->host.get()});
    return reports;
}

std::vector<PatchRunner::OutputReport> PatchRunner::outputs() const
{
    std::vector<OutputReport> reports;
    for (const auto& writer : m_writers) reports.push_back(writer->report);
    return reports;
}

}  // namespace modhost
