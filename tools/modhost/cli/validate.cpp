// modhost validate: the conformance and stress checks on any plug-in of this interface.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "modhost/files.h"
#include "modhost/output_check.h"
#include "modhost/output_file.h"
#include "validate/validator.h"

namespace modhost::cli {
namespace {

// `run` is what the validator itself receives; the other fields steer only this command.
struct ValidateOptions {
    validate::Options run;
    std::string report;
    bool list = false;
    bool describe = false;  // only read the library and write what it is to the report
};

// What an isolated run asks of the process it starts where there is no fork.
void describeOnly(const ValidateOptions& options)
{
    // A library that cannot be read is a result here, not a failure: the outcome and the error
    // text go into the report, and the command still succeeds. Only a report that cannot be
    // written throws.
    validate::Subject subject;
    std::string error;
    const bool read = validate::readSubject(options.run.library, subject, &error);
    std::FILE* out = openFile(options.report, "wb");
    const std::string text = validate::subjectJson(read, subject, error);
    const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The order matters: an open file is closed before `written` is looked at, so a short write
    // does not leak it. The result of fclose counts too, as buffered data may fail to reach the
    // disk only then.
    if (!out || std::fclose(out) != 0 || !written) throw CommandError("cannot write the report " + options.report);
}

void runValidate(const ValidateOptions& options)
{
    if (options.list) {
        for (const validate::Check& check : validate::allChecks()) std::printf("%-22s %s\n", check.name, check.summary);
        return;
    }
    // Checked here and not by the parser, because --list above works without a library.
    if (options.run.library.empty()) throw CommandError("validate needs a library (LIB)");
    if (options.describe) return describeOnly(options);
    // The report is written after a long run: refuse at once a path that cannot take it.
    if (!options.report.empty()) {
        // Refuses a report path that names the library itself, which writing the report would
        // overwrite. An empty text means no objection.
        if (const std::string why = outputsRefusal({{options.report, "--report"}}, {{options.run.library, "the library"}});
            !why.empty())
            throw CommandError(why);
    }
    std::string error;
    // Comes after the refusal above, so a path that names the library is never tried for writing.
    if (!options.report.empty() && !canWriteFile(options.report, &error)) throw CommandError(error);
    std::vector<const validate::Check*> chosen;
    // A selection that is refused ends the command before the first check runs. The list itself
    // serves only for the count in the heading; validate gets the options.
    if (!validate::selectChecks(options.run, chosen, &error)) throw CommandError(error);

    std::printf("validating %s: %zu checks, strictness %d, seed %llu%s\n", options.run.library.c_str(), chosen.size(),
                options.run.strictness, static_cast<unsigned long long>(options.run.seed),
                options.run.isolate ? ", each in its own process" : "");
    // Flushed here and after each result, so that what is known is already out if the plug-in
    // brings the process down: the crash handler in main.cpp ends the process without flushing
    // stdout.
    std::fflush(stdout);
    const validate::Report report = validate::validate(options.run, [&](const validate::CheckResult& result) {
        std::printf("%s", validate::resultText(options.run, result).c_str());
        std::fflush(stdout);
    });
    std::printf("%s", validate::summaryText(report).c_str());
    std::fflush(stdout);
    // Written before the throws below, so a library that did not load or a failed check still
    // leaves its report.
    if (!options.report.empty() && !writeWholeFile(options.report, validate::jsonReport(report), &error))
        throw CommandError(error);
    if (!report.load_error.empty()) throw CommandError(report.load_error);
    if (!report.allPassed()) {
        size_t failed = 0;
        // Each comparison adds 0 or 1. Only failed results are counted, but the total takes in
        // every outcome: two failures among ten results give "2 of 10 checks failed".
        for (const validate::CheckResult& result : report.results) failed += result.outcome == validate::Outcome::Failed;
        throw CommandError(std::to_string(failed) + " of " + std::to_string(report.results.size()) + " checks failed");
    }
}

// Digits that fit 64 bits: the option's own conversion would take "-1", and any number
// too large, as 2^64 - 1.
CLI::Validator wholeNumberOfDigits()
{
    // An empty answer accepts the text, any other is the error shown. The parsed number is dropped
    // and the text left as it is, for the option to convert.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            uint64_t value = 0;
            const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars takes no sign for an unsigned type, so "-1" and "+5" fail;
            // 18446744073709551616 is out of range; "12a" stops before the end of the text.
            if (text.empty() || failure != std::errc() || end != text.data() + text.size())
                return "not a whole number from 0 to 18446744073709551615: " + text;
            return {};
        },
        "0 to 2^64-1");
}

}  // namespace

void addValidateCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("validate", "run the conformance and stress checks on a plug-in");
    // The defaults named in the help texts, such as strictness 5, have to agree with those of
    // validate::Options, as none is set here.
    auto options = std::make_shared<ValidateOptions>();
    command->add_option("LIB", options->run.library, "plug-in library");
    command->add_option("--strictness", options->run.strictness, "1 to 10: how many cases, how long the runs (default 5)")
        ->check(CLI::Range(1, 10));
    command->add_option("--seed", options->run.seed, "seed of every check's cases, 0 to 2^64-1 (default 1)")
        ->check(wholeNumberOfDigits());
    command->add_option("--only", options->run.only, "run only this check (repeatable)");
    command->add_option("--skip", options->run.skip, "do not run this check (repeatable)");
    command->add_flag("--isolate", options->run.isolate, "run every check in its own process");
    command->add_option("--report", options->report, "write the report as JSON to this file");
    command->add_option("--timeout", options->run.timeout_seconds, "seconds one check may take (default 600)")
        ->check(finiteRange(1.0, 86400.0));
    command->add_flag("--verbose", options->run.verbose, "say what each check tried");
    command->add_flag("--list", options->list, "list the checks and what each proves");
    // The isolated run's own: no group, so that --help does not list it.
    command->add_flag("--describe", options->describe, "")->group("");
    command->callback([options] { runValidate(*options); });
}

}  // namespace modhost::cli
