// One of the DAW plug-ins as every DPF format drives it (DPF's PluginExporter), behind
// a plain interface, so one test program holds both plug-ins, each in its own DPF
// namespace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glue_test {

struct PortInfo {
    std::string name;
    std::string symbol;
    bool sidechain;
    bool operator==(const PortInfo&) const = default;
};

struct EnumInfo {
    float value;
    std::string label;
    bool operator==(const EnumInfo&) const = default;
};

struct ParameterInfo {
    std::string name;
    std::string symbol;
    std::string unit;
    float minimum, maximum, default_value;
    bool integer;
    bool automatable;
    std::vector<EnumInfo> items;
    bool operator==(const ParameterInfo&) const = default;
};

struct StateInfo {
    std::string key;
    std::string label;
    std::string default_value;
    bool host_writable;  // readable and writable by the host: LV2's patch:writable atom:String
    bool operator==(const StateInfo&) const = default;
};

class DpfInstance {
public:
    virtual ~DpfInstance() = default;
    virtual std::vector<PortInfo> ports(bool input) const = 0;
    virtual std::vector<ParameterInfo> parameters() const = 0;
    virtual std::vector<StateInfo> states() const = 0;
    virtual std::vector<std::string> programs() const = 0;

    virtual void setParameter(uint32_t index, float value) = 0;
    virtual float parameter(uint32_t index) const = 0;
    virtual void setState(const char* key, const char* value) = 0;
    virtual std::string state(const char* key) const = 0;
    virtual void loadProgram(uint32_t index) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    // A new host rate, told while deactivated, as formats do.
    virtual void setSampleRate(double sample_rate) = 0;
    // One block: inputs[k] for each audio input (null for silence), outputs likewise.
    virtual void run(const std::vector<const float*>& inputs, const std::vector<float*>& outputs, uint32_t frames) = 0;
};

// A new instance at this rate and block size, as a host makes one.
std::unique_ptr<DpfInstance> makeVelmora(double sample_rate, uint32_t block_frames);
std::unique_ptr<DpfInstance> makeModule(double sample_rate, uint32_t block_frames);

}  // namespace glue_test
