// A random host script into the envelope engine: pin values of any kind at any time
// (texts of any bytes on "EnvParams", any 16-bit stage numbers), gate sources of any
// samples, blocks and calls of any length, at any of the rates a host runs. The engine
// must never leave its tables or its buffers, nor hang.
#include <algorithm>

#include "fuzz_input.h"
#include "linked_velmora.h"
#include "modhost/module_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    std::string error;
    auto audio = modhost::ModuleInstance::create(fuzz::velmora(), &error);
    if (!audio) __builtin_trap();
    const float rates[] = {1000.0f, 8000.0f, 44100.0f, 48000.0f, 96000.0f, 768000.0f};
    audio->setSampleRate(rates[in.below(6)]);
    audio->setBlockSize(1 + in.below(2048));
    const int gate = audio->findPin("Gate");
    int64_t frames = 0;
    for (int op = 0; op < 400 && !in.empty() && frames < 400000; ++op) {
        switch (in.byte() % 6) {
        case 0:
        case 1: {
            const int pin = in.below(static_cast<int32_t>(audio->pins().size()));
            const modhost::PinInfo& info = audio->pins()[static_cast<size_t>(pin)];
            if (info.data_type == PinAudio) break;
            modhost::PinValue value;
            value.integer = info.data_type == PinEnum ? static_cast<int16_t>(in.u16()) : in.i32();
            value.real = in.real();
            value.text = in.text(4096);
            if (in.byte() & 1)
                audio->setPinValue(pin, value);
            else
                audio->schedulePinValue(audio->now() + in.below(4096), pin, value);
            break;
        }
        case 2: {
            // Gate edges of any values at any frames ahead.
            std::vector<std::pair<int64_t, float>> edges;
            for (int k = in.below(8); k > 0; --k) edges.emplace_back(audio->now() + in.below(8192), in.real());
            audio->setSource(gate, modhost::makeEdges(in.real(), std::move(edges)));
            break;
        }
        case 3:
            audio->setSource(gate, in.byte() & 1 ? modhost::makeConstant(in.real()) : modhost::makeNoise(in.u32(), in.real()));
            break;
        default: {
            const int64_t n = 1 + in.below(3 * audio->blockSize());
            audio->run(n);
            frames += n;
            audio->clearOutputs();
        }
        }
    }
    audio->run(1 + in.below(4096));
    return 0;
}
