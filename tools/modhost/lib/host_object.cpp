#include "modhost/host_object.h"

#include <map>

#include "modhost/process_watch.h"

namespace modhost {
namespace {

// The host drives its objects from one thread at a time.
std::map<void*, HostObject*>& registry()
{
    static std::map<void*, HostObject*> records;
    return records;
}

thread_local HostObject* t_constructing = nullptr;

se_answer SE_CALL trampoline(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                             float opt)
{
    // The host's own work inside a plug-in's call is no allocation of the plug-in's.
    watch::HostCallScope host_side;
    try {
        auto& records = registry();
        auto found = records.find(record);
        HostObject* target = found != records.end() ? found->second : t_constructing;
        // A request from a record the host never handed out is answered 0.
        return target ? target->onHostCall(opcode, index, value, pointer, opt) : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

HostObject::~HostObject() { unregisterRecord(); }

HostCallback HostObject::callback() { return trampoline; }

void HostObject::registerRecord(void* record)
{
    unregisterRecord();
    m_record = record;
    if (record) registry()[record] = this;
}

void HostObject::unregisterRecord()
{
    if (!m_record) return;
    auto& records = registry();
    auto found = records.find(m_record);
    if (found != records.end() && found->second == this) records.erase(found);
    m_record = nullptr;
}

HostObject::ConstructionScope::ConstructionScope(HostObject* object) : m_previous(t_constructing)
{
    t_constructing = object;
}

HostObject::ConstructionScope::~ConstructionScope() { t_constructing = m_previous; }

}  // namespace modhost
