/*
 * Makes the input that checks feed to a module, plays it and compares what came out. A scenario is
 * a list of actions sorted by frame, each one a new source for an audio pin or a new value for
 * another pin; Player applies those that are due and then runs the host up to the next one.
 * Scenarios hold plans rather than live sources, so one scenario can be played into several hosts,
 * each with fresh sources. The random choices come from the Random passed in, so adding, removing
 * or reordering a draw changes what an existing seed replays.
 */
#include "validate/workload.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "modhost/audio_instance.h"

namespace modhost::validate {
namespace {

// Pins with a negative slot are left out. The numbers returned are the pins' declared ones, which
// the rest of this code also uses as indexes into host.pins().
std::vector<int> pinsWhere(const AudioHost& host, bool (*keep)(const PinInfo&))
{
    std::vector<int> found;
    for (const PinInfo& pin : host.pins())
        if (pin.slot >= 0 && keep(pin)) found.push_back(pin.declared);
    return found;
}

// A repeating run of samples, streaming.
class Pattern final : public Source {
public:
    explicit Pattern(std::vector<float> samples) : m_samples(std::move(samples))
    {
        // An empty pattern becomes one silent sample, for fill divides by the size.
        if (m_samples.empty()) m_samples.push_back(0.0f);
    }
    bool streaming() const override { return true; }
    void fill(int64_t t0, float* out, int32_t n) override
    {
        // The position follows from the absolute time t0, not from a counter, so the samples do
        // not depend on how the host splits its calls. With 3 samples and t0 = 4 it writes samples
        // 1, 2, 0. t0 must not be negative, or the index would be too.
        const auto size = static_cast<int64_t>(m_samples.size());
        for (int32_t i = 0; i < n; ++i) out[i] = m_samples[static_cast<size_t>((t0 + i) % size)];
    }
    std::string describe() const override { return "pattern"; }

private:
    std::vector<float> m_samples;
};

// Pieces that texts of numbers in lists and groups, and texts of no format, are made of;
// the first ones read as finite numbers whatever joins them.
const char* const kFinitePieces[] = {",", "0.5", "-", ".", "0", "1", "200", "(", ")", "  ", "-0.25", "4410", "999999",
                                     "\t", "+", "..", ",,", "3."};
// Kept out of texts that must stay finite: among them are numbers too large for a double (1e999)
// or only for a float (1e39), spelled-out nan and inf, and exponents and hex prefixes with no
// digits after them.
const char* const kWildPieces[] = {"1e999", "nan", "inf", "e", "0x1p3", "-1e-999", "1e38", "1e39", "infinity",
                                   "nan(123)", "0x", "e-", "1.e+", "99999999999999999999999999999999999999999"};

std::string printable(Random& random, size_t length)
{
    std::string text(length, ' ');
    // Codes 32 to 126, from the space to the tilde: 95 characters, without control characters or a
    // terminator.
    for (char& c : text) c = static_cast<char>(' ' + random.below(95));
    return text;
}

}  // namespace

// Each call makes a new host, with rate and block size set before anything runs. The block size
// also caps the length of the calls that Player makes later.
std::unique_ptr<DrivenModule> newAudio(CheckContext& context, float rate, int32_t block)
{
    const PluginLibrary& library = context.library();
    std::string error;
    std::unique_ptr<DrivenModule> host = createAudioHost(library, &error);
    // abort has to leave this function, since the lines below use the host.
    if (!host) context.abort("the library made no audio object: " + error);
    host->setSampleRate(rate);
    host->setBlockSize(block);
    return host;
}

// A pin of any direction other than output counts as an input, here and in valueInputs.
std::vector<int> audioInputs(const AudioHost& host)
{
    return pinsWhere(host, [](const PinInfo& p) { return p.data_type == PinAudio && p.direction != PinOutput; });
}

std::vector<int> audioOutputs(const AudioHost& host)
{
    return pinsWhere(host, [](const PinInfo& p) { return p.data_type == PinAudio && p.direction == PinOutput; });
}

std::vector<int> valueInputs(const AudioHost& host)
{
    return pinsWhere(host, [](const PinInfo& p) { return p.data_type != PinAudio && p.direction != PinOutput; });
}

// Reads a list of names, each with or without "=number". "a,b=5,c" gives 0, 5, 2: an item without
// a number takes its place in the list, not the previous value plus one.
std::vector<int32_t> enumValues(std::string_view list)
{
    std::vector<int32_t> values;
    int32_t position = 0;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            values.push_back(position);
        } else {
            int32_t value = 0;
            const std::string_view number = item.substr(eq + 1);
            // An item whose number cannot be read adds no value, yet still takes up a place:
            // "a,b=x,c" gives 0 and 2.
            if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc())
                values.push_back(value);
        }
        ++position;
        // Ends after the last item. A list that ends in a comma leaves the loop at its condition
        // instead, so no empty item is counted after it.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return values;
}

// Tells a list of numbers from a list of names. "0,10" is a range; "off,on" is not, and neither is
// a lone "5".
bool hasRangeList(const PinInfo& pin)
{
    if (pin.list.empty()) return false;
    int numbers = 0;
    std::string_view list = pin.list;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        double value = 0.0;
        // from_chars takes a minus sign but no plus, so a leading plus is stepped over.
        const char* begin = item.data() + (!item.empty() && item[0] == '+' ? 1 : 0);
        const auto result = std::from_chars(begin, item.data() + item.size(), value);
        // The number has to fill the whole item: "10ms" parses as 10 but stops short of the end,
        // and the list is refused.
        if (item.empty() || result.ec != std::errc() || result.ptr != item.data() + item.size()) return false;
        ++numbers;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return numbers >= 2;
}

// With finite set, each branch stays within plus or minus 1e6; without it, infinities, NaNs and
// the largest floats may come too.
float wildFloat(Random& random, bool finite)
{
    if (finite) {
        // Finite and moderate: nothing a module's own arithmetic could overflow with.
        const float kinds[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e6f, -1e6f, FLT_MIN, -FLT_MIN, fromBits(1), fromBits(0x807FFFFF),
                               0.5f, 1e-30f, 16777.217f, 1e-7f};
        switch (random.below(4)) {
        case 0: return random.pick(kinds);
        case 1: return static_cast<float>(random.unit() * 2.0 - 1.0);
        // The mask keeps the sign and the 23 fraction bits and clears the exponent; if the
        // fraction is zero as well, the result is a zero.
        case 2: return fromBits(random.next() & 0x807FFFFFu);  // subnormal, either sign
        default: {
            float value;
            // The test is negated because a NaN fails every comparison: written as "greater than
            // 1e6" it would let NaN through. About 57 in 100 bit patterns pass, so few rounds are
            // needed.
            do value = fromBits(random.next());
            while (!(std::fabs(value) <= 1e6f));
            return value;
        }
        }
    }
    // Here the extremes of the format join in. fromBits(1) is the smallest positive subnormal and
    // fromBits(0x807FFFFF) the negative subnormal furthest from zero.
    const float kinds[] = {0.0f, -0.0f, 1.0f, -1.0f, FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, 1e30f, -1e30f,
                           fromBits(1), fromBits(0x807FFFFF), 0.5f, 1e-30f, 16777217.0f, 1e-7f};
    switch (random.below(6)) {
    case 0: return random.pick(kinds);
    case 1: return static_cast<float>(random.unit() * 2.0 - 1.0);
    case 2: return fromBits(random.next() & 0x807FFFFFu);
    case 3: return fromBits(random.next());
    case 4: {
        // The last one has the exponent all ones, the top fraction bit clear and another bit set:
        // a signalling NaN, where the library's constants above are quiet ones.
        const float wild[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              fromBits(0x7F800001)};
        return random.pick(wild);
    }
    default: return fromBits(0x7F800000u | (random.next() & 0x807FFFFFu));  // infinities and NaNs of any payload
    }
}

// With finite set, no number in the text reads as infinite or NaN, whichever case is drawn. The
// longest length cuts the edge and huge cases exactly; the others are short by the way they are
// built, at most a few thousand bytes.
std::string wildText(Random& random, size_t longest, bool finite)
{
    // Lengths on both sides of sizes at which a copy into a fixed buffer just fits or just does
    // not, the terminator counted: 255 characters fill 256 bytes, 256 need one more.
    static const size_t kEdges[] = {1, 7, 8, 15, 16, 31, 32, 63, 64, 127, 128, 255, 256, 259, 260, 261,
                                    299, 300, 301, 511, 512, 1023, 1024, 4095, 4096, 65535, 65536};
    auto piecesText = [&](size_t count) {
        std::string text;
        // The length is tested before a piece is added, so the last piece may reach past the
        // limit.
        for (size_t i = 0; i < count && text.size() < longest; ++i) {
            if (!finite && random.chance(4))
                text += random.pick(kWildPieces);
            else
                text += random.pick(kFinitePieces);
        }
        return text;
    };
    switch (random.below(8)) {
    case 0: return {};
    case 1: return piecesText(1 + static_cast<size_t>(random.below(40)));
    case 2: {
        // Binary: every byte but the terminator, which the host appends.
        std::string text(1 + static_cast<size_t>(random.below(300)), ' ');
        for (char& c : text) c = static_cast<char>(1 + random.below(255));
        if (finite) {
            // Without digits no number can be spelled, and without these letters neither can nan,
            // inf, an exponent or a hex prefix. The bytes are never zero here, which matters
            // because strchr would also match its own terminator.
            for (char& c : text)
                if (std::strchr("eEnNiIxXpP0123456789", c)) c = ',';
        }
        return text;
    }
    case 3: {
        size_t length = random.pick(kEdges);
        if (length > longest) length = longest;
        std::string text = printable(random, length);
        // The same replacement as in the binary case, with a dot in place of the comma.
        if (finite) {
            for (char& c : text)
                if (std::strchr("eEnNiIxXpP0123456789", c)) c = '.';
        }
        return text;
    }
    case 4: {
        // Huge: many groups, far more than any format holds.
        std::string text;
        // At least 1001 bytes where the limit allows it. With the limit of 65536 that wildValue
        // passes, a draw of 65535 or more is cut to exactly 65536.
        const size_t target = std::min<size_t>(longest, 1 + static_cast<size_t>(random.between(1000, 1 << 20)));
        while (text.size() < target) text += finite ? "(0.5,-0.25)1.,200," : "(1e39,nan)inf,1e-999,";
        // The loop overshoots by up to one group; the cut may fall inside a number, and "200"
        // shortened to "2" is still finite.
        text.resize(target);
        return text;
    }
    case 5: {
        // The formats' groups without the separator that ends them.
        const char* const unterminated[] = {"(1.0,2.0", "0.5,0.001,0.5", "(0.0,0.0)(1.0", "1.,", "(", "(,)", ",",
                                            "(0.5,", "0.5", ")"};
        return random.pick(unterminated);
    }
    case 6: {
        // Numbers with their separators, many of them.
        std::string text;
        const int count = 1 + random.below(40);
        for (int i = 0; i < count; ++i) {
            // Enough for either format: "%.4f" prints at most "-1000.0000", and "%.9g" stays under
            // 20 characters for a float.
            char number[32];
            const double value = finite ? (random.unit() * 2.0 - 1.0) * 1000.0 : static_cast<double>(wildFloat(random, false));
            std::snprintf(number, sizeof number, finite ? "%.4f" : "%.9g", value);
            text += number;
            text += random.chance(3) ? ")(" : ",";
        }
        return text;
    }
    default: return printable(random, static_cast<size_t>(random.below(64)));
    }
}

// Ordinary values a host might well set, as against wildValue.
PinValue listValue(const PinInfo& pin, Random& random)
{
    PinValue value;
    switch (pin.data_type) {
    case PinEnum: {
        const std::vector<int32_t> items = enumValues(pin.list);
        // An enum whose list yields no values still gets a small number, 0 to 8.
        value.integer = items.empty() ? random.below(9) : random.pick(items);
        break;
    }
    case PinBool: value.integer = random.below(2); break;
    // Keeps the low 24 bits, so the value runs from 0 to 16777215 and is never negative.
    case PinInt: value.integer = static_cast<int32_t>(random.next() & 0xFFFFFF); break;
    // From 0.1 up to about 10.1, so never zero or negative.
    case PinFloat: value.real = static_cast<float>(0.1 + random.unit() * 10.0); break;
    case PinAudio: value.real = static_cast<float>(random.unit()); break;
    case PinText: {
        const char* const texts[] = {"", "x", "0.5,0.001,", "(1.0,5.0)"};
        // The condition covers both the default and the draw: a pin without a default goes
        // straight to the fixed texts.
        value.text = pin.has_default && random.chance(2) ? pin.default_value : random.pick(texts);
        break;
    }
    default: break;
    }
    return value;
}

PinValue wildValue(const PinInfo& pin, Random& random, bool finite)
{
    PinValue value;
    switch (pin.data_type) {
    case PinEnum: {
        const std::vector<int32_t> items = enumValues(pin.list);
        // Some values come from the list even here; the rest are any 16-bit number with its sign,
        // -32768 to 32767, most of which no list names.
        if (!items.empty() && random.chance(2))
            value.integer = random.pick(items);
        else
            value.integer = static_cast<int16_t>(random.next());
        break;
    }
    case PinBool: value.integer = random.below(2); break;
    case PinInt: value.integer = static_cast<int32_t>(random.next()); break;
    case PinFloat:
    case PinAudio: value.real = wildFloat(random, finite); break;
    case PinText: value.text = wildText(random, 1 << 16, finite); break;
    default: break;
    }
    return value;
}

// The kind keeps its default, which has to be one that makeSource hands to makeConstant.
SourcePlan SourcePlan::constant(float value)
{
    SourcePlan plan;
    plan.value = value;
    return plan;
}

SourcePlan SourcePlan::noise(uint32_t seed, float amplitude)
{
    SourcePlan plan;
    plan.kind = Noise;
    plan.seed = seed;
    plan.amplitude = amplitude;
    return plan;
}

SourcePlan SourcePlan::repeating(std::vector<float> samples)
{
    SourcePlan plan;
    // Inside SourcePlan's own functions this name is the enumerator; in makeSource,
    // make_unique<Pattern> means the class above.
    plan.kind = Pattern;
    plan.pattern = std::move(samples);
    return plan;
}

// Builds a new source on each call, so two hosts playing one scenario share no source between
// them.
std::unique_ptr<Source> makeSource(const SourcePlan& plan)
{
    switch (plan.kind) {
    case SourcePlan::Edges: return makeEdges(plan.value, plan.edges);
    case SourcePlan::Noise: return makeNoise(plan.seed, plan.amplitude);
    case SourcePlan::Pattern: return std::make_unique<Pattern>(plan.pattern);
    default: return makeConstant(plan.value);
    }
}

SourcePlan randomEdges(Random& random, int64_t frames, const std::vector<float>& levels, int count)
{
    SourcePlan plan;
    plan.kind = SourcePlan::Edges;
    // The level before the first edge. With no levels to pick from, this and each edge are 0.
    plan.value = levels.empty() ? 0.0f : random.pick(levels);
    // Edges start at frame 1, since frame 0 belongs to the starting level. The max keeps the range
    // valid for a run of 0 or 1 frames.
    for (int i = 0; i < count; ++i)
        plan.edges.emplace_back(random.between(1, std::max<int64_t>(frames - 1, 1)), levels.empty() ? 0.0f : random.pick(levels));
    std::sort(plan.edges.begin(), plan.edges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return plan;
}

void Scenario::add(Action action)
{
    // upper_bound places the new action after those of the same frame, so they take effect in the
    // order they were added. With actions at 0, 5 and 5, another at 5 goes last and another at 0
    // goes second. Player relies on this sorting and does not check it.
    auto at = std::upper_bound(actions.begin(), actions.end(), action.frame,
                               [](int64_t frame, const Action& a) { return frame < a.frame; });
    actions.insert(at, std::move(action));
}

Scenario randomScenario(const AudioHost& host, Random& random, const ScenarioShape& shape)
{
    Scenario scenario;
    scenario.frames = shape.frames;
    const std::vector<int> inputs = audioInputs(host);
    // Zero stands here twice, so silence is picked more often than any other level.
    const std::vector<float> gate_levels{0.0f, 1.0f, 0.5f, -1.0f, 0.0f};
    auto firstSource = [&](bool streaming) {
        SourcePlan plan;
        // Streaming is tested first, so without it no draw is spent and the signal is made of
        // edges.
        if (streaming && random.chance(2)) {
            plan.kind = SourcePlan::Noise;
            plan.seed = random.next();
            plan.amplitude = 1.0f;
        } else {
            plan = randomEdges(random, shape.frames, gate_levels, 1 + random.below(8));
        }
        return plan;
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        const PinInfo& pin = host.pins()[static_cast<size_t>(inputs[i])];
        Action action;
        action.pin = pin.declared;
        action.is_source = true;
        // The first audio input gets the main signal. The others mostly hold the value their pin
        // has now, or step between that value and zero, so a scenario depends on the state of the
        // host it is made from.
        if (i == 0) {
            action.source = firstSource(shape.streaming);
        } else {
            const float rest = host.pinValue(pin.declared).real;
            action.source = random.chance(3) ? randomEdges(random, shape.frames, {rest, 0.0f}, 1 + random.below(3))
                                             : SourcePlan::constant(rest);
        }
        scenario.add(std::move(action));
    }
    if (!inputs.empty()) {
        // Up to two later actions replace the first input's source while the module is running.
        for (int k = random.below(3); k > 0; --k) {
            Action action;
            action.frame = random.between(1, std::max<int64_t>(shape.frames - 1, 1));
            action.pin = inputs[0];
            action.is_source = true;
            action.source = firstSource(shape.streaming);
            scenario.add(std::move(action));
        }
    }
    const std::vector<int> values = valueInputs(host);
    if (!values.empty()) {
        for (int k = 0; k < shape.changes; ++k) {
            Action action;
            // Some changes fall on frame 0 and so are in place before the first sample is
            // computed.
            action.frame = random.chance(4) ? 0 : random.between(0, std::max<int64_t>(shape.frames - 1, 0));
            action.pin = random.pick(values);
            const PinInfo& pin = host.pins()[static_cast<size_t>(action.pin)];
            action.value = shape.wild_values ? wildValue(pin, random, shape.finite) : listValue(pin, random);
            scenario.add(std::move(action));
        }
    }
    return scenario;
}

// A call is held to the host's block size however long the caller allows, and to at least 1 frame,
// so that each step moves forward.
Player::Player(const Scenario& scenario, DrivenModule& host, Random* calls, int32_t longest_call)
    : m_scenario(scenario), m_host(host), m_calls(calls),
      m_longest(std::max<int32_t>(1, std::min(longest_call, host.blockSize())))
{
}

// One step applies what is due and makes at most one call to the host. It returns false once the
// end is reached, after applying actions that stand on the final frame itself.
bool Player::step()
{
    const std::vector<Action>& actions = m_scenario.actions;
    // Frames are measured on the host's own clock, which does not restart with a new scenario. To
    // play a second one into the same host its actions and length must be shifted, as the state
    // check does; otherwise its actions would all be due at once.
    while (m_next < actions.size() && actions[m_next].frame <= m_host.now()) {
        const Action& action = actions[m_next++];
        if (action.is_source)
            m_host.setSource(action.pin, makeSource(action.source));
        else
            m_host.setPinValue(action.pin, action.value);
    }
    if (m_host.now() >= m_scenario.frames) return false;
    const int64_t until =
        m_next < actions.size() ? std::min(actions[m_next].frame, m_scenario.frames) : m_scenario.frames;
    // Without a Random the calls are as long as allowed; with one they vary from 1 frame to the
    // longest. Two players given equal seeds and limits therefore split the run alike.
    const int64_t call = m_calls ? 1 + m_calls->below(m_longest) : m_longest;
    // Cut so that no call crosses an action or the end. At frame 100, with the next action at 130,
    // a drawn length of 50 becomes 30. The loop above has used up everything due, so at least one
    // frame is left.
    m_host.run(std::min(call, until - m_host.now()));
    return true;
}

void play(const Scenario& scenario, DrivenModule& host, Random* calls, int32_t longest_call)
{
    Player player(scenario, host, calls, longest_call);
    while (player.step()) {
    }
}

// The pins come from the first host and are looked up in the second, so both must be made from the
// same library. A negative frame count compares everything recorded.
std::optional<Mismatch> compareOutputs(const AudioHost& first, const AudioHost& second, int64_t frames)
{
    for (int pin : audioOutputs(first)) {
        std::vector<float> a = first.output(pin);
        std::vector<float> b = second.output(pin);
        if (frames >= 0) {
            a.resize(std::min(a.size(), static_cast<size_t>(frames)));
            b.resize(std::min(b.size(), static_cast<size_t>(frames)));
        }
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            // Compares bits, not values: equal NaNs match, and 0.0 differs from -0.0.
            if (bitsOf(a[i]) != bitsOf(b[i])) return Mismatch{pin, static_cast<int64_t>(i), a[i], b[i]};
        }
        // Outputs that agree but differ in length are reported at the first frame one of them
        // lacks, with zeros standing in for the samples: 100 against 90 frames gives frame 90.
        if (a.size() != b.size()) return Mismatch{pin, static_cast<int64_t>(n), 0.0f, 0.0f};
    }
    return std::nullopt;
}

std::string describe(const AudioHost& host, const Mismatch& mismatch)
{
    return "output \"" + host.pins()[static_cast<size_t>(mismatch.pin)].name + "\" differs at frame " +
           std::to_string(mismatch.frame) + ": " + floatText(mismatch.first) + " against " + floatText(mismatch.second);
}

// First by pin and only then by time: a bad sample at frame 900 of the first output is returned
// before one at frame 10 of the second.
std::optional<std::pair<int, int64_t>> firstNonFinite(const AudioHost& host)
{
    for (int pin : audioOutputs(host)) {
        const std::vector<float>& samples = host.output(pin);
        for (size_t i = 0; i < samples.size(); ++i)
            if (!std::isfinite(samples[i])) return std::make_pair(pin, static_cast<int64_t>(i));
    }
    return std::nullopt;
}

std::string floatText(float value)
{
    char text[64];
    // A NaN is shown with its bits, since two NaNs that differ only there count as a mismatch.
    // Nine digits are enough to tell any two other floats apart.
    if (std::isnan(value))
        std::snprintf(text, sizeof text, "NaN (0x%08x)", static_cast<unsigned>(bitsOf(value)));
    else
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string valueText(const PinInfo& pin, const PinValue& value)
{
    switch (pin.data_type) {
    case PinFloat:
    case PinAudio: return floatText(value.real);
    case PinText: {
        std::string shown;
        // At most 40 bytes are shown. The unsigned type matters for the escape below: a byte of
        // 0xFF prints as \xff, where a signed char would be widened to \xffffffff.
        for (unsigned char c : value.text.substr(0, 40)) {
            if (c >= ' ' && c < 0x7F && c != '"' && c != '\\') {
                shown += static_cast<char>(c);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                shown += escaped;
            }
        }
        // The size is added only when the text was cut, and counts its bytes before escaping.
        return "\"" + shown + (value.text.size() > 40 ? "...\" (" + std::to_string(value.text.size()) + " bytes)" : "\"");
    }
    // Enums, bools and ints all keep their value in integer.
    default: return std::to_string(value.integer);
    }
}

}  // namespace modhost::validate
