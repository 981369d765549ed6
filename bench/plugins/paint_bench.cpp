// One paint of an 800 x 400 editor through the library's paint request, as a host would
// repaint it on every mouse move: the example envelope with its sustain hold and a held
// node's readout, so that every part of the picture is drawn.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "modhost/editor_instance.h"
#include "modhost/editor_script.h"
#include "modhost/library.h"
#include "modhost/module_instance.h"

namespace {

constexpr int32_t W = 800, H = 400;

struct Editor {
    std::unique_ptr<modhost::PluginLibrary> library;
    std::unique_ptr<modhost::ModuleInstance> audio;
    std::unique_ptr<modhost::EditorInstance> editor;
    platform::SurfaceOwner surface{W, H};

    explicit Editor(const char* zoom)
    {
        std::string error;
        library = modhost::PluginLibrary::load(VELMORA_PATH, &error);
        if (library) audio = modhost::ModuleInstance::create(*library, &error);
        if (audio) editor = modhost::EditorInstance::create(*library, *audio, &error);
        if (!editor) throw std::runtime_error(error);
        editor->setWindowSize(W, H);
        audio->open();
        editor->initialise(false);
        for (const std::string& g : {std::string("set nodes=(0.0,0.0)(1.0,10.0)(2.0,6.0)(2.5,6.0)(3.5,6.0)(5.5,3.0)"
                                                "(5.75,3.0)(10.75,0.0)(11.75,0.0)"),
                                    std::string("set Sustain Seg=3"), std::string("set End Seg=6"),
                                    std::string("set Horiz Zoom=") + zoom}) {
            if (!modhost::runGesture(*editor, g, &error)) throw std::runtime_error(error);
        }
        // Node 1 pressed and kept: its readout shows.
        if (!modhost::runGesture(*editor, "drag node 1 by 0,0", &error, true)) throw std::runtime_error(error);
        modhost::preparePanel(surface);
    }
};

void paintEditor(benchmark::State& state, const char* zoom)
{
    Editor e(zoom);
    for (auto _ : state) {
        e.editor->paint(e.surface.dc());
        benchmark::DoNotOptimize(e.surface.pixels());
    }
}

// The view fitted to the envelope, as the example shows it.
void BM_PaintEditor800x400(benchmark::State& state) { paintEditor(state, "0.58"); }
BENCHMARK(BM_PaintEditor800x400)->Unit(benchmark::kMicrosecond);

// A zoom near zero: 10^36 ticks by the rule, drawn as the one column they share.
void BM_PaintEditorAtZoom1e_36(benchmark::State& state) { paintEditor(state, "1e-36"); }
BENCHMARK(BM_PaintEditorAtZoom1e_36)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
