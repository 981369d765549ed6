// Runs a patch the way a host runs one: every module through its own interface, block
// by block in connection order, each output block handed on to the inputs it feeds and
// to the files that take it, statuses passed from outputs to the inputs they feed,
// sleep honoured per module. Nothing is kept from one block to the next, so memory does
// not grow with the duration.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modhost/audio_host.h"
#include "modhost/output_check.h"
#include "modhost/patch.h"

namespace modhost {

class PatchRunner {
public:
    // Loads the libraries, makes the modules (and editors), sets their pins, sources and
    // changes, wires the connections, checks the duration, the order and every output's
    // name, and only then opens the outputs (temporaries beside their names); throws
    // PatchError naming the place of the setting that does not fit, with no output
    // touched. With `library_folder`, every module's
    // library is taken from that folder by its file name instead.
    explicit PatchRunner(const Patch& patch, const std::string& library_folder = {});
    ~PatchRunner();
    PatchRunner(const PatchRunner&) = delete;
    PatchRunner& operator=(const PatchRunner&) = delete;

    int64_t totalFrames() const { return m_totalFrames; }
    int64_t framesDone() const { return m_done; }
    double sampleRate() const { return m_sampleRate; }

    // Renders the next block (shorter at the end); false when the render is complete.
    // Throws PatchError when an output cannot be written.
    bool renderBlock();
    // Renders what is left, calling `progress` after each block.
    void renderAll(const std::function<void(int64_t done, int64_t total)>& progress = {});
    // Completes the output files and, when every one is whole, gives each its name;
    // throws PatchError on a write error, leaving every name as it was.
    void finish();

    struct ModuleReport {
        std::string name;
        const AudioHost* host;
    };
    // In the order they run.
    std::vector<ModuleReport> modules() const;
    struct OutputReport {
        std::string module;
        std::string pin;  // its name as the module declares it
        std::string path;
    };
    std::vector<OutputReport> outputs() const;

private:
    struct Running;  // one module as it runs
    struct Feed;
    struct Writer;
    class Sink;

    // The steps of building a patch; each throws PatchError at the place that does not fit.
    // Libraries by the path a patch names them with: loaded once, however many modules use one.
    using Libraries = std::map<std::string, std::shared_ptr<PluginLibrary>>;
    std::unique_ptr<Running> makeModule(const PatchModule& entry, const std::string& library_path,
                                        const std::string& folder, int64_t& longest_file,
                                        std::vector<NamedFile>& inputs, Libraries& libraries);
    void connect(Running& from, const std::string& out_pin, Running& to, const std::string& in_pin,
                 const std::string& place);
    int outputPin(Running& from, const PatchOutput& output);
    void addOutput(Running& from, int pin, const PatchOutput& output);
    static std::vector<std::unique_ptr<Running>> inConnectionOrder(std::vector<std::unique_ptr<Running>> modules,
                                                                   const std::vector<Connection>& connections);

    std::vector<std::unique_ptr<Running>> m_modules;  // in running order
    std::vector<std::unique_ptr<Writer>> m_writers;
    std::vector<std::unique_ptr<Feed>> m_feeds;
    double m_sampleRate = 44100.0;
    int32_t m_blockSize = 64;
    int64_t m_totalFrames = 0;
    int64_t m_done = 0;
    bool m_finished = false;
};

}  // namespace modhost
