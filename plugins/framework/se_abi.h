// The host boundary of both plug-ins: records, opcodes, pin codes, events and the
// one host callback. Layouts are exact on 32-bit builds; pointer fields widen on
// 64-bit builds and nothing else changes.
//
// Every entry and hook of the framework says on which side of the host it runs:
//   [processing]         inside a processing call: a stretch of the processing function
//   [between stretches]  on the processing side, never while a stretch runs: dispatcher
//                        calls, events, pin-change hooks (in the older generation also
//                        inside its process entry, between the runs it splits a block into)
//   [editor]             on the host's user-interface side, for an editor
//   [any]                whenever the object or the library is called, on either side
// "before open" and "after open" narrow a tag where the order matters. The host calls
// one object from one caller at a time, so nothing here takes a lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Every entry and callback crossing the boundary uses this convention.
#if defined(_WIN32) && !defined(_WIN64)
#define SE_CALL __cdecl
#else
#define SE_CALL
#endif

#if defined(_WIN32)
#define SE_EXPORT __attribute__((dllexport))
#else
#define SE_EXPORT __attribute__((visibility("default")))
#endif

// Answers are 32-bit integers; some are addresses, so they are pointer-wide.
typedef intptr_t se_answer;

// [any] The host's one service entry; an object calls it from the side it runs on.
typedef se_answer(SE_CALL* HostCallback)(void* record, int32_t opcode, int32_t index,
                                         int32_t value, void* pointer, float opt);

// ---------------------------------------------------------------- pin codes

enum PinDataType {
    PinEnum = 0,   // 16-bit signed item value
    PinText = 1,   // address of a zero-terminated text
    PinBool = 4,   // 8-bit flag
    PinAudio = 5,  // address of a block of float samples
    PinFloat = 6,  // 32-bit float
    PinInt = 8     // 32-bit signed integer
};

enum PinDirection {
    PinInput = 0,
    PinOutput = 1,
    PinSetup = 3  // set-up choice (legacy filter only)
};

// The framework acts on RepeatLast, EditorPin and AlsoAudio. The other three bits are
// only passed to the host, and what they mean there is the host's own: nothing here
// reads them, so each is named for its value in hex.
enum PinFlag {
    PinFlagRepeatLast = 0x8,
    PinFlagHost10 = 0x10,
    PinFlagHost100 = 0x100,
    PinFlagEditorPin = 0x400,
    PinFlagAlsoAudio = 0x8000,
    PinFlagHost10000 = 0x10000
};

enum PinStatus {
    PinStatic = 0,
    PinChangedOnce = 1,
    PinStreaming = 2
};

// ---------------------------------------------------------------- opcodes

enum AudioDispatcherOpcode {
    AudioOpen = 0,
    AudioClose = 1,
    AudioSetSampleRate = 2,
    AudioSetBlockSize = 3,
    AudioPinProperties = 6,
    AudioResume = 8,
    AudioEditorMessage = 12,
    AudioProcessBlockQuery = 13
};

enum EditorDispatcherOpcode {
    EditorInitialise = 0,
    EditorClose = 1,
    EditorPaint = 2,
    EditorMouseDown = 3,
    EditorMouseUp = 4,
    EditorMouseMove = 5,
    EditorAudioMessage = 6,
    EditorPinChanged = 7,
    // What these five mean to the host is not known here, and no editor overrides their
    // hooks; each is named for its opcode, as the older generation's query4 and query5 are.
    EditorHook8 = 8,
    EditorHook9 = 9,
    EditorQuery10 = 10,
    EditorHook11 = 11,
    EditorHook12 = 12
};

enum LegacyDispatcherOpcode {
    LegacyOpen = 0,
    LegacyClose = 1,
    LegacySetSampleRate = 2,
    LegacySetBlockSize = 3,
    LegacyQuery4 = 4,
    LegacyQuery5 = 5,
    LegacyPinProperties = 6,
    LegacyQueueEvent = 7,
    LegacyResume = 8,
    LegacyGetModuleProperties = 9,
    LegacyQueueEmpty = 10,
    LegacyInterfaceVersion = 11
};

// Requests an audio module of either framework generation makes through its HostCallback.
enum AudioHostOpcode {
    AudioHostSetPinStatus = 0,      // index pin, value status, pointer time
    AudioHostTextPinValue = 2,      // older generation: index pin, value event value
    AudioHostSampleClock = 3,       // answer: the sample clock
    AudioHostPinBuffer = 7,         // index slot; answer: its buffer
    AudioHostSleep = 10,
    AudioHostPinCount = 14,         // answer: the number of slots
    AudioHostMessageToEditor = 17,  // index bytes, value identifier, pointer data
    AudioHostProcessChanged = 22
};

// Requests an editor makes through its HostCallback; the numbers mean other things here.
enum EditorHostOpcode {
    EditorHostRedraw = 0,
    // Sent once while an editor is constructed; what the host makes of them is its own.
    EditorHostConstruction3 = 3,  // index 100, value 60
    EditorHostConstruction4 = 4,  // index 1
    EditorHostSetPinText = 6,     // index pin, pointer text
    EditorHostPinText = 7,        // index pin; answer: its text
    EditorHostPinValue = 14,      // index pin, pointer a word the host fills
    EditorHostSetPinValue = 15,   // index pin, value integer, opt float
    EditorHostSetPinListText = 16,  // index pin, pointer text
    EditorHostCaptureMouse = 18,    // pointer WindowInfo
    EditorHostReleaseMouse = 19,    // pointer WindowInfo
    EditorHostIsMouseCaptured = 20, // pointer WindowInfo; answer non-zero while captured
    EditorHostResolveFileName = 24  // value capacity, pointer wide buffer
};

// The object types of makeModule.
enum MakeModuleType {
    MakeAudioModule = 1,
    MakeEditor = 2
};

// Timed event types of both framework generations.
enum SeEventType {
    SeEventPinStatus = 0,
    SeEventData = 2,
    SeEventLegacyDeferred = 3,
    SeEventDeferred = 21
};

enum {
    ModuleRecordMagic = (int32_t)0xFFC98314,
    EditorRecordMagic = 0x5345504D,
    LegacyRecordMagic = (int32_t)0x83C203FC,
    ModuleInterfaceVersion = 2230,
    LegacyInterfaceVersionAnswer = 1001,
    MessageOpen = 0x6E65706F  // "open" in memory order
};

// ---------------------------------------------------------------- records

typedef struct ModuleProperties {
    const char* name;
    const char* identifier;
    const char* about;
    intptr_t unwritten;  // left as the host set it
    int32_t flags;
    int32_t interface_version;
} ModuleProperties;

typedef struct SeEvent {
    int32_t time_stamp;
    int32_t type;
    int32_t value;
    int32_t second_value;
    void* pointer;  // pin index (type 0) or operation (deferred call)
} SeEvent;

struct ModuleRecord;
// [between stretches] Every dispatcher call of an audio module, before and after open.
typedef se_answer(SE_CALL* ModuleDispatcherFn)(struct ModuleRecord* record, int32_t opcode,
                                               int32_t index, int32_t value, void* pointer,
                                               float opt);
// [processing] One stretch: frames from the buffer offset on, after open.
typedef void(SE_CALL* ProcessFn)(void* object, int32_t buffer_offset, int32_t frames);
// [between stretches] One timed event, after open.
typedef void(SE_CALL* EventFn)(void* object, SeEvent* event);
// [between stretches] A deferred call (event type 21) names an operation run on the module.
typedef void(SE_CALL* DeferredFn)(void* object);

typedef struct ModuleRecord {
    int32_t magic;
    int32_t revision;
    void* host_handle;
    void* object;
    int32_t reserved16;
    ModuleDispatcherFn dispatcher;
    ProcessFn process;
    EventFn event;
    int32_t reserved32[4];
} ModuleRecord;

struct EditorRecord;
// [editor] Every call of an editor.
typedef se_answer(SE_CALL* EditorDispatcherFn)(struct EditorRecord* record, int32_t opcode,
                                               int32_t index, int32_t value, void* pointer,
                                               float opt);

typedef struct EditorRecord {
    int32_t magic;
    int32_t revision;
    EditorDispatcherFn dispatcher;
    void* host_handle;
    void* object;
    int32_t reserved20[5];
} EditorRecord;

typedef struct PinProperties {
    void* variable;
    int32_t direction;
    int32_t data_type;
    const char* name;
    const char* default_value;
    const char* list;
    int32_t flags;
    int32_t spare;
} PinProperties;

// The processing function and the three words that travel with it.
typedef struct ProcessBlock {
    ProcessFn function;
    int32_t words[3];
} ProcessBlock;

// Answered by audio dispatcher opcode 13.
typedef struct ProcessBlockDescriptor {
    int32_t one;
    int32_t block_size_bytes;
    ProcessBlock* block;
    int32_t zero;
} ProcessBlockDescriptor;

// The editor's drawing area, owned by the host and passed with paint and mouse calls;
// the editor reads only the first two fields.
typedef struct WindowInfo {
    int32_t width;   // pixels
    int32_t height;  // pixels
} WindowInfo;

// Key and button bits of the mouse flags word.
enum MouseFlag {
    MouseLeftButton = 0x1,
    MouseRightButton = 0x2,
    MouseShift = 0x4,
    MouseCtrl = 0x8
};

// Older framework generation (filter plug-in).
struct LegacyModuleRecord;
// [between stretches] Every dispatcher call, before and after open.
typedef se_answer(SE_CALL* LegacyDispatcherFn)(struct LegacyModuleRecord* record,
                                               int32_t opcode, int32_t index, int32_t value,
                                               void* pointer, float opt);
// [processing] One whole host block, after open; the framework splits it at event times.
typedef void(SE_CALL* LegacyProcessFn)(struct LegacyModuleRecord* record,
                                       int32_t buffer_offset, int32_t frames);

typedef struct LegacyModuleRecord {
    int32_t magic;
    LegacyDispatcherFn dispatcher;
    int32_t reserved8[6];
    void* object;
    int32_t reserved36;
    int32_t revision;
    LegacyProcessFn process;
    int32_t reserved48[15];
} LegacyModuleRecord;

typedef struct LegacyModuleProperties {
    const char* name;
    const char* identifier;
    const char* about;
} LegacyModuleProperties;

// A queued event carries a link to the next one.
typedef struct LegacySeEvent {
    int32_t time_stamp;  // compared as unsigned
    int32_t type;
    int32_t value;
    int32_t second_value;
    void* pointer;
    struct LegacySeEvent* next;
} LegacySeEvent;

// The block named by a legacy deferred call (type 3).
typedef struct LegacyDeferredBlock {
    intptr_t argument;
    void(SE_CALL* function)(intptr_t argument);  // [between stretches] at the event's time
} LegacyDeferredBlock;

// Exports.
// [any] The description of module index 0.
typedef int32_t(SE_CALL* GetModulePropertiesFn)(int32_t index, ModuleProperties* properties);
// [any] A new audio module (type 1), driven from the processing side from then on, or a
// new editor (type 2), driven from the editor side.
typedef void*(SE_CALL* MakeModuleFn)(int32_t index, int32_t type, HostCallback callback,
                                     void* host_handle);
// [any] A new module of the older generation, driven from the processing side.
typedef LegacyModuleRecord*(SE_CALL* LegacyMainFn)(HostCallback callback);

// ---------------------------------------------------------------- layouts

#if defined(__cplusplus)
#define SE_STATIC_ASSERT static_assert
#else
#define SE_STATIC_ASSERT _Static_assert
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
SE_STATIC_ASSERT(sizeof(ModuleProperties) == 24, "ModuleProperties size");
SE_STATIC_ASSERT(offsetof(ModuleProperties, name) == 0, "name");
SE_STATIC_ASSERT(offsetof(ModuleProperties, identifier) == 4, "identifier");
SE_STATIC_ASSERT(offsetof(ModuleProperties, about) == 8, "about");
SE_STATIC_ASSERT(offsetof(ModuleProperties, unwritten) == 12, "unwritten");
SE_STATIC_ASSERT(offsetof(ModuleProperties, flags) == 16, "flags");
SE_STATIC_ASSERT(offsetof(ModuleProperties, interface_version) == 20, "version");

SE_STATIC_ASSERT(sizeof(SeEvent) == 20, "SeEvent size");
SE_STATIC_ASSERT(offsetof(SeEvent, time_stamp) == 0, "time_stamp");
SE_STATIC_ASSERT(offsetof(SeEvent, type) == 4, "type");
SE_STATIC_ASSERT(offsetof(SeEvent, value) == 8, "value");
SE_STATIC_ASSERT(offsetof(SeEvent, second_value) == 12, "second_value");
SE_STATIC_ASSERT(offsetof(SeEvent, pointer) == 16, "pointer");

SE_STATIC_ASSERT(sizeof(ModuleRecord) == 48, "ModuleRecord size");
SE_STATIC_ASSERT(offsetof(ModuleRecord, magic) == 0, "magic");
SE_STATIC_ASSERT(offsetof(ModuleRecord, revision) == 4, "revision");
SE_STATIC_ASSERT(offsetof(ModuleRecord, host_handle) == 8, "host_handle");
SE_STATIC_ASSERT(offsetof(ModuleRecord, object) == 12, "object");
SE_STATIC_ASSERT(offsetof(ModuleRecord, reserved16) == 16, "reserved16");
SE_STATIC_ASSERT(offsetof(ModuleRecord, dispatcher) == 20, "dispatcher");
SE_STATIC_ASSERT(offsetof(ModuleRecord, process) == 24, "process");
SE_STATIC_ASSERT(offsetof(ModuleRecord, event) == 28, "event");
SE_STATIC_ASSERT(offsetof(ModuleRecord, reserved32) == 32, "reserved32");

SE_STATIC_ASSERT(sizeof(EditorRecord) == 40, "EditorRecord size");
SE_STATIC_ASSERT(offsetof(EditorRecord, magic) == 0, "magic");
SE_STATIC_ASSERT(offsetof(EditorRecord, revision) == 4, "revision");
SE_STATIC_ASSERT(offsetof(EditorRecord, dispatcher) == 8, "dispatcher");
SE_STATIC_ASSERT(offsetof(EditorRecord, host_handle) == 12, "host_handle");
SE_STATIC_ASSERT(offsetof(EditorRecord, object) == 16, "object");
SE_STATIC_ASSERT(offsetof(EditorRecord, reserved20) == 20, "reserved20");

SE_STATIC_ASSERT(sizeof(WindowInfo) == 8, "WindowInfo size");
SE_STATIC_ASSERT(offsetof(WindowInfo, height) == 4, "height");

SE_STATIC_ASSERT(sizeof(PinProperties) == 32, "PinProperties size");
SE_STATIC_ASSERT(offsetof(PinProperties, variable) == 0, "variable");
SE_STATIC_ASSERT(offsetof(PinProperties, direction) == 4, "direction");
SE_STATIC_ASSERT(offsetof(PinProperties, data_type) == 8, "data_type");
SE_STATIC_ASSERT(offsetof(PinProperties, name) == 12, "name");
SE_STATIC_ASSERT(offsetof(PinProperties, default_value) == 16, "default_value");
SE_STATIC_ASSERT(offsetof(PinProperties, list) == 20, "list");
SE_STATIC_ASSERT(offsetof(PinProperties, flags) == 24, "flags");
SE_STATIC_ASSERT(offsetof(PinProperties, spare) == 28, "spare");

SE_STATIC_ASSERT(sizeof(ProcessBlock) == 16, "ProcessBlock size");
SE_STATIC_ASSERT(sizeof(ProcessBlockDescriptor) == 16, "ProcessBlockDescriptor size");
SE_STATIC_ASSERT(offsetof(ProcessBlockDescriptor, block) == 8, "block");

SE_STATIC_ASSERT(sizeof(LegacyModuleRecord) == 108, "LegacyModuleRecord size");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, magic) == 0, "magic");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, dispatcher) == 4, "dispatcher");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, reserved8) == 8, "reserved8");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, object) == 32, "object");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, reserved36) == 36, "reserved36");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, revision) == 40, "revision");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, process) == 44, "process");
SE_STATIC_ASSERT(offsetof(LegacyModuleRecord, reserved48) == 48, "reserved48");

SE_STATIC_ASSERT(sizeof(LegacyModuleProperties) == 12, "LegacyModuleProperties size");
SE_STATIC_ASSERT(sizeof(LegacySeEvent) == 24, "LegacySeEvent size");
SE_STATIC_ASSERT(offsetof(LegacySeEvent, next) == 20, "next");
SE_STATIC_ASSERT(sizeof(LegacyDeferredBlock) == 8, "LegacyDeferredBlock size");
#endif

#ifdef __cplusplus
}
#endif
