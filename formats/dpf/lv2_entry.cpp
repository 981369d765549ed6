// The LV2 entry of a plug-in's DSP binary, in front of DPF's own (compiled as
// daw_dpf_lv2_descriptor). DPF reads every feature's URI and requires a worker for
// string state; some hosts (lv2file) pass a feature with no URI and no worker. This
// entry hands DPF only the features that have a URI and, when the host schedules no
// work, a worker that does the work at once, in the calling thread (an offline host
// then allocates in its processing call, as it may).
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

extern "C" const LV2_Descriptor* daw_dpf_lv2_descriptor(uint32_t index);

namespace {

// The worker for one instance of a host that has none.
struct InlineWorker {
    LV2_Worker_Schedule schedule{};
    LV2_Feature feature{LV2_WORKER__schedule, &schedule};
    LV2_Handle instance = nullptr;
    const LV2_Worker_Interface* work = nullptr;
};

LV2_Worker_Status respond(LV2_Worker_Respond_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto* worker = static_cast<InlineWorker*>(handle);
    if (!worker->instance || !worker->work || !worker->work->work) return LV2_WORKER_ERR_UNKNOWN;
    return worker->work->work(worker->instance, respond, nullptr, size, data);
}

// The inline workers by the instance they serve, so cleanup finds them.
std::mutex g_mutex;
std::map<LV2_Handle, InlineWorker*> g_workers;

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char* bundle_path,
                       const LV2_Feature* const* features)
{
    const LV2_Descriptor* inner = daw_dpf_lv2_descriptor(0);
    if (!inner || !descriptor) return nullptr;
    try {
        std::vector<const LV2_Feature*> kept;
        bool has_worker = false;
        for (int k = 0; features && features[k]; ++k) {
            if (!features[k]->URI) continue;
            has_worker |= std::strcmp(features[k]->URI, LV2_WORKER__schedule) == 0 && features[k]->data;
            kept.push_back(features[k]);
        }
        InlineWorker* worker = nullptr;
        if (!has_worker) {
            worker = new InlineWorker;
            worker->schedule.handle = worker;
            worker->schedule.schedule_work = scheduleWork;
            if (inner->extension_data)
                worker->work = static_cast<const LV2_Worker_Interface*>(inner->extension_data(LV2_WORKER__interface));
            kept.push_back(&worker->feature);
        }
        kept.push_back(nullptr);
        LV2_Handle instance = inner->instantiate(inner, sample_rate, bundle_path, kept.data());
        if (!worker) return instance;
        if (!instance) {
            delete worker;
            return nullptr;
        }
        worker->instance = instance;
        try {
            const std::lock_guard<std::mutex> lock(g_mutex);
            g_workers[instance] = worker;
        } catch (...) {
            inner->cleanup(instance);
            delete worker;
            return nullptr;
        }
        return instance;
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2_Handle instance)
{
    const LV2_Descriptor* inner = daw_dpf_lv2_descriptor(0);
    if (inner && inner->cleanup) inner->cleanup(instance);
    const std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_workers.find(instance);
    if (found == g_workers.end()) return;
    delete found->second;
    g_workers.erase(found);
}

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor descriptor = [] {
        LV2_Descriptor own{};
        if (const LV2_Descriptor* inner = daw_dpf_lv2_descriptor(0)) {
            own = *inner;
            own.instantiate = instantiate;
            own.cleanup = cleanup;
        }
        return own;
    }();
    return index == 0 && descriptor.URI ? &descriptor : nullptr;
}
