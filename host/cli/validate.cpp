// modhost validate: the conformance and stress checks on any plug-in of this interface.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "modhost/output_check.h"
#include "modhost/output_file.h"
#include "modhost/validate/validator.h"

namespace modhost::cli {
namespace {

// Option parsing writes straight into these fields and runValidate reads them afterwards. The
// validator sees just run; report and list are dealt with by the command itself.
struct ValidateOptions {
    validate::Options run;
    std::string report;
    bool list = false;
};

// Failure is reported by throwing CommandError, and a run with failed checks counts as one, so a
// normal return means that the list was printed or that the checks passed.
void runValidate(const ValidateOptions& options)
{
    // Listing needs no library, so it is settled before LIB is asked for.
    if (options.list) {
        for (const validate::Check& check : validate::allChecks()) std::printf("%-22s %s\n", check.name, check.summary);
        return;
    }
    if (options.run.library.empty()) throw CommandError("validate needs a library (LIB)");
    // The report is written after a long run: refuse at once a path that cannot take it.
    if (!options.report.empty()) {
        if (const std::string why = outputsRefusal({{options.report, "--report"}}, {{options.run.library, "the library"}});
            !why.empty())
            throw CommandError(why);
    }
    std::string error;
    if (!options.report.empty() && !canWriteFile(options.report, &error)) throw CommandError(error);
    std::vector<const validate::Check*> chosen;
    // The selection is made before the heading is printed: a refused one ends the command with no
    // check run, and the heading can give the number chosen.
    if (!validate::selectChecks(options.run, chosen, &error)) throw CommandError(error);

    std::printf("validating %s: %zu checks, strictness %d, seed %llu%s\n", options.run.library.c_str(), chosen.size(),
                options.run.strictness, static_cast<unsigned long long>(options.run.seed),
                options.run.isolate ? ", each in its own process" : "");
    // Flushed here and after each result, because stdout into a pipe or file is fully buffered:
    // progress would come late, and a plug-in that brings the process down would take the printed
    // lines with it.
    std::fflush(stdout);
    const validate::Report report = validate::validate(options.run, [&](const validate::CheckResult& result) {
        std::printf("%s", validate::resultText(options.run, result).c_str());
        std::fflush(stdout);
    });
    std::printf("%s", validate::summaryText(report).c_str());
    std::fflush(stdout);
    // Written before the outcome is thrown below, so a library that did not load or checks that
    // failed still leave their report.
    if (!options.report.empty() && !writeWholeFile(options.report, validate::jsonReport(report), &error))
        throw CommandError(error);
    // A load error goes first, as it says more than a count of checks.
    if (!report.load_error.empty()) throw CommandError(report.load_error);
    if (!report.allPassed()) {
        size_t failed = 0;
        // The comparison adds 1 for a failed result and 0 for another outcome, so 2 failures among
        // 30 results read "2 of 30 checks failed".
        for (const validate::CheckResult& result : report.results) failed += result.outcome == validate::Outcome::Failed;
        throw CommandError(std::to_string(failed) + " of " + std::to_string(report.results.size()) + " checks failed");
    }
}

}  // namespace

void addValidateCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("validate", "run the conformance and stress checks on a plug-in");
    // Shared, because the options bound below refer to its fields after this function has
    // returned; the callback's copy of the pointer keeps the object alive for them.
    auto options = std::make_shared<ValidateOptions>();
    command->add_option("LIB", options->run.library, "plug-in library");
    command->add_option("--strictness", options->run.strictness, "1 to 10: how many cases, how long the runs (default 5)")
        ->check(CLI::Range(1, 10));
    command->add_option("--seed", options->run.seed, "seed of every check's cases (default 1)");
    command->add_option("--only", options->run.only, "run only this check (repeatable)");
    command->add_option("--skip", options->run.skip, "do not run this check (repeatable)");
    command->add_flag("--isolate", options->run.isolate, "run every check in its own process");
    command->add_option("--report", options->report, "write the report as JSON to this file");
    command->add_option("--timeout", options->run.timeout_seconds, "seconds one check may take (default 600)")
        ->check(finiteRange(1.0, 86400.0));
    command->add_flag("--verbose", options->run.verbose, "say what each check tried");
    command->add_flag("--list", options->list, "list the checks and what each proves");
    command->callback([options] { runValidate(*options); });
}

}  // namespace modhost::cli
