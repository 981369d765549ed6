/*
 * Gives a running check its seeded generator, its means of recording what it found, and the
 * library it tests. Results go straight into the caller's CheckResult, while ending early means
 * throwing CheckStopped, so whoever runs a check must catch it. The library loads on first use,
 * and its dialog answers are made with it.
 */
#include "validate/check.h"

namespace modhost::validate {
namespace {

// A check stops after this many failures: the first ones name the fault.
constexpr size_t kMostFailures = 8;

}  // namespace

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Passed: return "passed";
    case Outcome::Failed: return "failed";
    default: return "skipped";
    }
}

uint64_t checkSeed(uint64_t seed, std::string_view name)
{
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001B3ull;
    // With seed 0 the product is 0 and the name's hash stands alone.
    return hash ^ (seed * 0x9E3779B97F4A7C15ull);
}

CheckContext::CheckContext(const Subject& subject, int strictness, uint64_t seed, CheckResult& result)
    : m_subject(subject), m_strictness(strictness), m_random(seed), m_result(result)
{
}

int64_t CheckContext::scaled(int64_t at_1, int64_t at_10) const
{
    // Integer division drops the remainder: 10 to 200 at strictness 5 gives 10 + 190 * 4 / 9 = 94.
    return at_1 + (at_10 - at_1) * (m_strictness - 1) / 9;
}

void CheckContext::fail(std::string message)
{
    m_result.failures.push_back(std::move(message));
    // The eighth failure is stored before the throw.
    if (m_result.failures.size() >= kMostFailures) throw CheckStopped("too many failures");
}

void CheckContext::abort(std::string message)
{
    m_result.failures.push_back(std::move(message));
    throw CheckStopped("stopped");
}

void CheckContext::skip(std::string reason)
{
    m_result.skip_reason = std::move(reason);
    throw CheckStopped("skipped");
}

void CheckContext::note(std::string what) { m_result.notes.push_back(std::move(what)); }

void CheckContext::measure(std::string name, double value) { m_result.measurements.emplace_back(std::move(name), value); }

const PluginLibrary& CheckContext::library()
{
    if (!m_library) {
        std::string error;
        m_library = PluginLibrary::load(m_subject.path, &error);
        if (!m_library) abort(error);
        m_dialogs = std::make_unique<DialogAnswers>();
        m_redirect = std::make_unique<DialogRedirect>(*m_dialogs, *m_library);
    }
    return *m_library;
}

DialogAnswers& CheckContext::dialogs()
{
    // Called for its side effect: m_dialogs is null until the library has loaded.
    library();
    return *m_dialogs;
}

}  // namespace modhost::validate
