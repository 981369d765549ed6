// Routes every host request from a plug-in object to the host object that owns it.
#pragma once

#include "framework/se_abi.h"

namespace modhost {

class HostObject {
public:
    virtual ~HostObject();
    // One request from the plug-in object this host object drives.
    virtual se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer,
                                 float opt) = 0;

    // The callback handed to every plug-in object.
    static HostCallback callback();

protected:
    HostObject() = default;
    void registerRecord(void* record);
    void unregisterRecord();

    // Makes a plug-in object: runs the entry call with the requests the plug-in makes
    // meanwhile routed here, and adopts the record it answers when it is of the expected
    // kind (`valid`); false when it is not.
    template <class Record, class EntryCall, class Valid>
    bool adopt(Record*& record, EntryCall call, Valid valid)
    {
        void* answer = nullptr;
        {
            ConstructionScope scope(this);
            answer = call(callback(), static_cast<void*>(this));
        }
        auto* made = static_cast<Record*>(answer);
        if (!made || !valid(*made)) return false;
        record = made;
        registerRecord(made);
        return true;
    }

    // A dispatcher call on a record of any kind; the close opcode ends the record, which
    // this host object then forgets.
    template <class Record>
    se_answer dispatchRecord(Record*& record, int32_t close_opcode, int32_t opcode, int32_t index, int32_t value,
                             void* pointer, float opt)
    {
        if (!record || !record->dispatcher) return 0;
        const se_answer answer = record->dispatcher(record, opcode, index, value, pointer, opt);
        if (opcode == close_opcode) {
            unregisterRecord();
            record = nullptr;
        }
        return answer;
    }

    // Requests made while the plug-in constructs its object, before the host knows the
    // record, go to the object under construction.
    class ConstructionScope {
    public:
        explicit ConstructionScope(HostObject* object);
        ~ConstructionScope();

    private:
        HostObject* m_previous;
    };

private:
    void* m_record = nullptr;
};

}  // namespace modhost
