/*
 * Turns a set of options into a report: picks the checks, reads what the library is, runs the
 * checks one after another and gathers their results. validate drives it, and for reading and for
 * running it chooses between this process and a separate one by the isolate option. A bad check
 * name or an unreadable library ends the run early with load_error set and no results. In this
 * process a second thread times each check and ends the whole program on an overrun, since a stuck
 * check cannot be stopped from outside.
 */
#include "validate/validator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "modhost/editor_instance.h"
#include "modhost/legacy_instance.h"
#include "modhost/module_instance.h"

namespace modhost::validate {

bool Report::allPassed() const
{
    // No results would otherwise count as a pass, since none_of is true for an empty list. A
    // skipped check does not spoil the answer.
    if (!load_error.empty()) return false;
    return std::none_of(results.begin(), results.end(), [](const CheckResult& r) { return r.outcome == Outcome::Failed; });
}

// Both lists of names are checked before chosen is touched, so on false it keeps what it held. The
// pointers go into the static vector of allChecks and stay valid until the program ends.
bool selectChecks(const Options& options, std::vector<const Check*>& chosen, std::string* error)
{
    const std::vector<Check>& checks = allChecks();
    auto known = [&](const std::string& name) {
        return std::any_of(checks.begin(), checks.end(), [&](const Check& c) { return name == c.name; });
    };
    for (const auto* names : {&options.only, &options.skip}) {
        for (const std::string& name : *names) {
            if (known(name)) continue;
            if (error) {
                *error = "no check is named \"" + name + "\"; the checks are";
                for (const Check& c : checks) *error += std::string(" ") + c.name;
            }
            return false;
        }
    }
    chosen.clear();
    // Walking the checks rather than the names keeps the registry's order and takes a name given
    // twice only once. A check named in both lists is left out, for skip wins over only.
    for (const Check& check : checks) {
        auto named = [&](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), check.name) != names.end();
        };
        if ((options.only.empty() || named(options.only)) && !named(options.skip)) chosen.push_back(&check);
    }
    return true;
}

// On false the subject may already hold the path and kind, so a caller must go by the return
// value.
bool readSubject(const std::string& path, Subject& subject, std::string* error)
{
    auto library = PluginLibrary::load(path, error);
    if (!library) return false;
    subject.path = path;
    subject.kind = library->kind();
    if (library->kind() == PluginKind::Module) {
        ModuleProperties properties{};
        if (readModuleProperties(*library, properties) && properties.name) subject.name = properties.name;
        auto audio = ModuleInstance::create(*library, error);
        if (!audio) return false;
        subject.pins = audio->pins();
        // Takes the reason for a missing editor and is then dropped: having no editor is a
        // property of the subject, not an error in reading it.
        std::string no_editor;
        subject.has_editor = EditorInstance::create(*library, *audio, &no_editor) != nullptr;
    } else {
        auto audio = LegacyInstance::create(*library, error);
        if (!audio) return false;
        subject.pins = audio->pins();
        for (const auto& [label, text] : audio->describe())
            if (label == "name") subject.name = text;
    }
    return true;
}

CheckResult runHere(const Check& check, const Subject& subject, const Options& options)
{
    CheckResult result;
    result.name = check.name;

    // The watchdog: a check that never returns ends the program with its name.
    std::mutex guard;
    std::condition_variable finished;
    // Written and read under guard only, so the watchdog cannot miss the end of the check.
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(guard);
        const auto limit = std::chrono::duration<double>(options.timeout_seconds);
        // The predicate covers a check that ends before the wait begins, and a wake without a
        // cause. The lock is held again from here on, so a check that finishes while the message
        // is printed waits at the guard below.
        if (!finished.wait_for(lock, limit, [&] { return done; })) {
            std::fprintf(stderr, "modhost validate: check %s did not finish within %g s; repeat it with: %s\n",
                         check.name, options.timeout_seconds, repeatCommand(options, check.name).c_str());
            std::fflush(stderr);
            // Leaves without running destructors or exit handlers, which could block on what the
            // stuck check still holds; hence the flush by hand before it.
            std::_Exit(kOverrunExitCode);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    try {
        // The seed comes from the run's seed and the check's name, not its place in the run, so
        // the check draws the same numbers when repeated alone with --only.
        CheckContext context(subject, options.strictness, checkSeed(options.seed, check.name), result);
        check.run(context);
    } catch (const CheckStopped&) {
    } catch (const std::exception& e) {
        result.failures.push_back(std::string("the check ended with an exception: ") + e.what());
    } catch (...) {
        result.failures.push_back("the check ended with an exception");
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failure outweighs a skip reason, and a check that was stopped is judged by what it had
    // recorded by then.
    result.outcome = !result.failures.empty()     ? Outcome::Failed
                     : !result.skip_reason.empty() ? Outcome::Skipped
                                                   : Outcome::Passed;
    {
        // The inner block frees the lock before the join; the watchdog needs it to leave its wait,
        // and would otherwise never end.
        std::lock_guard<std::mutex> lock(guard);
        done = true;
    }
    finished.notify_all();
    // The thread refers to locals of this function, so it must be over before they go.
    watchdog.join();
    return result;
}

Report validate(const Options& options, const std::function<void(const CheckResult&)>& progress)
{
    Report report;
    report.options = options;
    std::vector<const Check*> chosen;
    if (!selectChecks(options, chosen, &report.load_error)) return report;
    const bool read = options.isolate ? describeIsolated(options, report.subject, &report.load_error)
                                      : readSubject(options.library, report.subject, &report.load_error);
    if (!read) {
        if (report.load_error.empty()) report.load_error = "cannot read " + options.library;
        return report;
    }
    for (const Check* check : chosen) {
        CheckResult result =
            options.isolate ? runIsolated(*check, report.subject, options) : runHere(*check, report.subject, options);
        // Told before the move on the next line empties the result.
        if (progress) progress(result);
        report.results.push_back(std::move(result));
    }
    return report;
}

// With the default options, check sleep-wake on "my lib" gives: modhost validate "my lib" --only
// sleep-wake --seed 1 --strictness 5. The timeout and isolation are not part of it.
std::string repeatCommand(const Options& options, const std::string& check)
{
    auto quoted = [](const std::string& word) {
        return word.find_first_of(" \t\"'") == std::string::npos ? word : "\"" + word + "\"";
    };
    std::string command;
    for (const std::string& word : options.self_command) command += quoted(word) + " ";
    command += quoted(options.library) + " --only " + check + " --seed " + std::to_string(options.seed) +
               " --strictness " + std::to_string(options.strictness);
    return command;
}

}  // namespace modhost::validate
