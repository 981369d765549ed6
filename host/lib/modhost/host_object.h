// Routes every host request from a plug-in object to the host object that owns it.
#pragma once

#include "se_abi.h"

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
