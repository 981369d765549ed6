// The validator: which checks run on a library, how (here, or each in its own
// process), and the report of what they found.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "validate/check.h"

namespace modhost::validate {

struct Options {
    std::string library;
    int strictness = 5;  // 1 to 10: how many cases, how long the runs
    uint64_t seed = 1;
    std::vector<std::string> only;  // names; empty: every check
    std::vector<std::string> skip;
    bool isolate = false;
    bool verbose = false;  // the text report says what each check tried
    double timeout_seconds = 600.0;  // for one check
    // How to start this program's validator, as the repeat lines name it and as an
    // isolated check runs it where there is no fork: {"modhost", "validate"}.
    std::vector<std::string> self_command{"modhost", "validate"};
};

struct Report {
    Options options;
    Subject subject;
    std::string load_error;  // why the library could not be read at all
    std::vector<CheckResult> results;
    bool allPassed() const;
};

// Every check in the order it runs: the groups of checks/*.cpp, joined in registry.cpp.
const std::vector<Check>& allChecks();

// The checks the options choose; false with a message for a name that is no check.
bool selectChecks(const Options& options, std::vector<const Check*>& chosen, std::string* error);

// Reads the library the way the checks will find it: its kind, pins and editor.
bool readSubject(const std::string& path, Subject& subject, std::string* error);

// Runs the chosen checks; `progress` hears each result as it comes.
Report validate(const Options& options, const std::function<void(const CheckResult&)>& progress = {});

// One check in this process, its exceptions caught; ends the program with
// kOverrunExitCode if the check overruns the timeout, for no unbounded loop may hold
// the host.
inline constexpr int kOverrunExitCode = 3;
CheckResult runHere(const Check& check, const Subject& subject, const Options& options);
// One check in a process of its own: a crash or an overrun is reported by name.
CheckResult runIsolated(const Check& check, const Subject& subject, const Options& options);

// Reads the library as readSubject does, in a process of its own, so that a library that
// crashes or hangs while it is described is reported rather than ending the validator.
// The subject gets the kind, name and editor; each isolated check reads the rest itself.
bool describeIsolated(const Options& options, Subject& subject, std::string* error);
// What describeIsolated's process hands back.
std::string subjectJson(bool read, const Subject& subject, const std::string& error);
bool subjectFromJson(const std::string& text, Subject& subject, std::string& error);

// The command line that repeats one check exactly.
std::string repeatCommand(const Options& options, const std::string& check);

// The report for people: a line or more per check, then the counts; and as JSON. One
// result as JSON and back (isolated runs).
std::string textReport(const Report& report);
std::string resultText(const Options& options, const CheckResult& result);
std::string summaryText(const Report& report);
std::string jsonReport(const Report& report);
std::string resultJson(const CheckResult& result);
bool resultFromJson(const std::string& text, CheckResult& result);
// The result of one check from a JSON report written by jsonReport.
bool resultFromReport(const std::string& report_text, const std::string& check, CheckResult& result);

}  // namespace modhost::validate
