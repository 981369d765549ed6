// The validator on the probe plug-in: built as it should be, it passes every check that
// applies to it; with a planted fault, the checks that look for that fault fail and
// the others do not. Crashes and hangs are the command line's (--isolate) to report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "validate/validator.h"
#include "support/plugin_path.h"

namespace {

using modhost::validate::Outcome;

std::vector<std::string> failedChecks(const modhost::validate::Report& report, std::string& failures)
{
    std::vector<std::string> failed;
    for (const auto& result : report.results) {
        if (result.outcome != Outcome::Failed) continue;
        failed.push_back(result.name);
        for (const std::string& f : result.failures) failures += result.name + ": " + f + "\n";
    }
    return failed;
}

modhost::validate::Options optionsFor(const std::string& library)
{
    modhost::validate::Options options;
    options.library = pluginPath(library);
    options.strictness = 2;
    options.seed = 3;
    return options;
}

TEST(Validator, EachPlantedFaultFailsTheChecksThatLookForIt)
{
    struct Case {
        const char* probe;
        std::vector<std::string> failing;
        std::vector<std::string> may_fail = {};  // checks that meet the fault only in some cases
    };
#if defined(_WIN32)
    const std::vector<std::string> allocation_fails{};  // not counted on Windows: skipped
#else
    const std::vector<std::string> allocation_fails{"no-allocation"};
#endif
    const Case cases[] = {
        {"probe_none", {}},
        {"probe_allocates", allocation_fails},
        // Events split calls, and so does sleep: all three see a split-dependent output.
        {"probe_split", {"split-invariance", "odd-event-times", "sleep-wake"}},
        {"probe_overflows", {"hostile-audio"}},
        // Held while it still glides, its output depends on when the host lets it sleep.
        {"probe_sleeps_early", {"sleep-wake", "split-invariance", "odd-event-times"}},
        {"probe_shared_state", {"instances-independent"}},
        {"probe_bad_pins", {"pin-table"}},
        {"probe_history", {"odd-event-times", "state-round-trip"}},
        // The paint checks reach their gestures now and then.
        {"probe_editor_nan", {"editor-gestures", "editor-hostile-host"}, {"editor-lifecycle", "paint-sizes", "paint-states"}},
        {"probe_paint_leaks_pen", {"paint-sizes", "paint-states"}},
        {"probe_paint_writes_pin", {"paint-sizes", "paint-states"}},
        // Buffers no name fits: the saves are tried all the same, and nothing fails.
        {"probe_odd_file_buffers", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        const modhost::validate::Report report = modhost::validate::validate(optionsFor(c.probe));
        ASSERT_TRUE(report.load_error.empty()) << report.load_error;
        ASSERT_EQ(report.results.size(), modhost::validate::allChecks().size());
        std::string failures;
        std::vector<std::string> failed = failedChecks(report, failures);
        std::vector<std::string> expected = c.failing;
        for (const std::string& name : c.may_fail)
            if (std::find(failed.begin(), failed.end(), name) != failed.end()) expected.push_back(name);
        std::sort(failed.begin(), failed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(failed, expected) << failures;
    }
}

TEST(Validator, SavesAreTriedWhateverBuffersTheEditorsDialogHas)
{
    // A path buffer of two characters and a name buffer of 65535: no name fits
    // the one, and the other has no edge worth trying.
    modhost::validate::Options options = optionsFor("probe_odd_file_buffers");
    options.only = {"file-save"};
    const modhost::validate::Report report = modhost::validate::validate(options);
    ASSERT_TRUE(report.load_error.empty()) << report.load_error;
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].outcome, Outcome::Passed) << report.results[0].skip_reason;
}

TEST(Validator, ChecksThatDoNotApplySaySoAndWhy)
{
    const modhost::validate::Report report = modhost::validate::validate(optionsFor("probe_none"));
    ASSERT_TRUE(report.load_error.empty()) << report.load_error;
    ASSERT_EQ(report.results.size(), modhost::validate::allChecks().size());
    for (const auto& result : report.results) {
        SCOPED_TRACE(result.name);
        if (result.outcome == Outcome::Skipped) {
            EXPECT_FALSE(result.skip_reason.empty());
        }
        // The probe has no text pins, and its editor keeps no files; everything else
        // applies to it.
        if (result.name == "text-pins") {
            EXPECT_EQ(result.outcome, Outcome::Skipped);
        } else if (result.name.rfind("file-", 0) == 0) {
            EXPECT_EQ(result.outcome, Outcome::Skipped);
            EXPECT_EQ(result.skip_reason, "no pin of the editor opens a file dialog");
#if defined(_WIN32)
        } else if (result.name == "no-allocation") {
            EXPECT_EQ(result.outcome, Outcome::Skipped);  // a DLL allocates through its own C runtime
#endif
        } else {
            EXPECT_EQ(result.outcome, Outcome::Passed);
        }
    }
}

TEST(Validator, ACheckRepeatsAloneExactlyAsItRanAmongTheOthers)
{
    modhost::validate::Options options = optionsFor("probe_split");
    const modhost::validate::Report all = modhost::validate::validate(options);
    options.only = {"split-invariance"};
    const modhost::validate::Report alone = modhost::validate::validate(options);
    ASSERT_EQ(alone.results.size(), 1u);
    const auto among = std::find_if(all.results.begin(), all.results.end(),
                                    [](const auto& r) { return r.name == "split-invariance"; });
    ASSERT_NE(among, all.results.end());
    EXPECT_EQ(alone.results[0].failures, among->failures);
    EXPECT_FALSE(alone.results[0].failures.empty());
    // Another seed draws other cases.
    options.seed = 4;
    EXPECT_NE(modhost::validate::validate(options).results[0].failures, among->failures);
}

TEST(Validator, TheJsonReportCarriesEveryResultAndTheRepeatCommand)
{
    modhost::validate::Options options = optionsFor("probe_bad_pins");
    options.only = {"pin-table", "instances"};
    const modhost::validate::Report report = modhost::validate::validate(options);
    const std::string json = modhost::validate::jsonReport(report);
    modhost::validate::CheckResult pin_table;
    ASSERT_TRUE(modhost::validate::resultFromReport(json, "pin-table", pin_table));
    EXPECT_EQ(pin_table.outcome, Outcome::Failed);
    EXPECT_EQ(pin_table.failures, report.results[1].failures);  // the checks run in their table's order
    EXPECT_NE(json.find("\"repeat\": \"modhost validate " + options.library + " --only pin-table --seed 3 --strictness 2\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"passed\": false"), std::string::npos);
    modhost::validate::CheckResult instances;
    ASSERT_TRUE(modhost::validate::resultFromReport(json, "instances", instances));
    EXPECT_EQ(instances.outcome, Outcome::Passed);
    EXPECT_FALSE(modhost::validate::resultFromReport(json, "no-such-check", instances));
}

TEST(Validator, NamesThatAreNoChecksAreRefused)
{
    modhost::validate::Options options = optionsFor("probe_none");
    options.skip = {"no-such-check"};
    std::vector<const modhost::validate::Check*> chosen;
    std::string error;
    EXPECT_FALSE(modhost::validate::selectChecks(options, chosen, &error));
    EXPECT_NE(error.find("no-such-check"), std::string::npos);
    options.skip = {"pin-table"};
    ASSERT_TRUE(modhost::validate::selectChecks(options, chosen, &error));
    EXPECT_EQ(chosen.size() + 1, modhost::validate::allChecks().size());
}

}  // namespace
