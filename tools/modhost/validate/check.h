// One check of the validator: its name, what it proves, and the run that proves it on
// the library under test. Every check draws its cases from its own seeded generator,
// so that the same seed and strictness repeat the same run on any target.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modhost/dialog_answers.h"
#include "modhost/library.h"
#include "modhost/pins.h"
#include "modhost/random.h"

namespace modhost::validate {

enum class Outcome { Passed, Failed, Skipped };
const char* outcomeName(Outcome outcome);

struct CheckResult {
    std::string name;
    Outcome outcome = Outcome::Passed;
    std::vector<std::string> failures;  // the first ones, each naming its case
    std::string skip_reason;
    std::vector<std::string> notes;     // what the check tried
    std::vector<std::pair<std::string, double>> measurements;
    double seconds = 0.0;
};

// The library under test as the validator first read it.
struct Subject {
    std::string path;
    PluginKind kind = PluginKind::Module;
    std::string name;              // module name, when the library gives one
    std::vector<PinInfo> pins;     // declared pins, as the host reads them
    bool has_editor = false;
};

// Thrown to end a check early: a failure it cannot go on from, or a skip.
struct CheckStopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CheckContext {
public:
    CheckContext(const Subject& subject, int strictness, uint64_t seed, CheckResult& result);

    const Subject& subject() const { return m_subject; }
    int strictness() const { return m_strictness; }
    Random& random() { return m_random; }
    // A count that grows with the strictness: `at_1` at 1 up to `at_10` at 10.
    int64_t scaled(int64_t at_1, int64_t at_10) const;

    // A failure, named by its case; after a handful the check stops.
    void fail(std::string message);
    // Ends the check now with this failure.
    [[noreturn]] void abort(std::string message);
    bool failed() const { return !m_result.failures.empty(); }
    // Ends the check: it does not apply to this library, for this reason.
    [[noreturn]] void skip(std::string reason);
    void note(std::string what);
    void measure(std::string name, double value);

    // The library, loaded once for the check.
    const PluginLibrary& library();
    // The host's answers to the library's file dialogs and message boxes while the check
    // runs: a dialog is cancelled unless the check has given an answer for it, so that
    // no dialog of the system's ever waits for a user who is not there.
    DialogAnswers& dialogs();

private:
    const Subject& m_subject;
    int m_strictness;
    Random m_random;
    CheckResult& m_result;
    std::unique_ptr<PluginLibrary> m_library;
    // After the library, so that the redirect ends before the library goes.
    std::unique_ptr<DialogAnswers> m_dialogs;
    std::unique_ptr<DialogRedirect> m_redirect;
};

struct Check {
    const char* name;
    const char* summary;
    void (*run)(CheckContext& context);
};

// The generator seed of a check: the run's seed and the check's name, so that one
// check repeats alone (--only) exactly as it ran among the others.
uint64_t checkSeed(uint64_t seed, std::string_view name);

}  // namespace modhost::validate
