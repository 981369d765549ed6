// The validator's report: a line per check for people, and the same as JSON.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "validate/validator.h"

namespace modhost::validate {
namespace {

using nlohmann::json;

// The word written here is what subjectFromJson compares against: only "legacy" comes back as
// Legacy, so the two must change together.
const char* interfaceName(PluginKind kind) { return kind == PluginKind::Module ? "module" : "legacy"; }

// The keys are a contract with readResult, which looks them up by the same names. Measurements
// become an object keyed by name, so two with the same name collapse into one holding the later
// value, and reading back gives them in key order rather than the order the check added them.
json resultObject(const CheckResult& result)
{
    // Made an object from the start, so that a result without measurements is written as {} and
    // not as null.
    json measurements = json::object();
    for (const auto& [name, value] : result.measurements) measurements[name] = value;
    return json{{"name", result.name},
                {"outcome", outcomeName(result.outcome)},
                {"failures", result.failures},
                {"skip_reason", result.skip_reason},
                {"notes", result.notes},
                {"measurements", measurements},
                {"seconds", result.seconds}};
}

// Name and outcome are required; the other keys may be absent and then read as empty or zero.
// Unknown keys are ignored, which lets the "repeat" line that jsonReport adds pass through.
bool readResult(const json& object, CheckResult& result)
{
    if (!object.is_object() || !object.contains("name") || !object.contains("outcome")) return false;
    result.name = object.at("name").get<std::string>();
    const std::string outcome = object.at("outcome").get<std::string>();
    // A word other than "passed" or "failed" reads as Skipped.
    result.outcome = outcome == "passed" ? Outcome::Passed : outcome == "failed" ? Outcome::Failed : Outcome::Skipped;
    result.failures = object.value("failures", std::vector<std::string>{});
    result.skip_reason = object.value("skip_reason", std::string());
    result.notes = object.value("notes", std::vector<std::string>{});
    // The loop below appends where the other fields are assigned, so a reused result would
    // otherwise keep its old measurements.
    result.measurements.clear();
    // Values that are not numbers are dropped. JSON has no NaN or infinity and the library writes
    // them as null, so such a measurement does not survive the round trip.
    if (object.contains("measurements") && object.at("measurements").is_object())
        for (const auto& [name, value] : object.at("measurements").items())
            if (value.is_number()) result.measurements.emplace_back(name, value.get<double>());
    result.seconds = object.value("seconds", 0.0);
    return true;
}

}  // namespace

std::string resultJson(const CheckResult& result) { return resultObject(result).dump(); }

bool resultFromJson(const std::string& text, CheckResult& result)
{
    // The false turns off the parser's exceptions; broken text gives a discarded value instead,
    // which the next line tests before anything is read from it.
    const json object = json::parse(text, nullptr, false);
    return !object.is_discarded() && readResult(object, result);
}

std::string subjectJson(bool read, const Subject& subject, const std::string& error)
{
    // Path and pins are not sent. The subject's fields are written even when read is false, and
    // the reader then stops at "read" and takes the error alone.
    const json object{{"read", read},
                      {"error", error},
                      {"interface", interfaceName(subject.kind)},
                      {"name", subject.name},
                      {"editor", subject.has_editor}};
    // A plug-in's name need not be UTF-8.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// On false the subject is untouched and the error may be empty, which validate replaces with a
// message of its own.
bool subjectFromJson(const std::string& text, Subject& subject, std::string& error)
{
    const json object = json::parse(text, nullptr, false);
    // The object test has to come before value(), which throws on a JSON value that is not an
    // object.
    if (object.is_discarded() || !object.is_object() || !object.value("read", false)) {
        error = object.is_object() ? object.value("error", std::string()) : std::string();
        return false;
    }
    subject.kind = object.value("interface", std::string()) == "legacy" ? PluginKind::Legacy : PluginKind::Module;
    subject.name = object.value("name", std::string());
    subject.has_editor = object.value("editor", false);
    return true;
}

bool resultFromReport(const std::string& report_text, const std::string& check, CheckResult& result)
{
    const json report = json::parse(report_text, nullptr, false);
    // contains() answers false for a number, a string or an array, so a report that is no object
    // is refused here too.
    if (report.is_discarded() || !report.contains("checks") || !report.at("checks").is_array()) return false;
    // The first entry with the name wins; result stays as it was if none has it.
    for (const json& object : report.at("checks"))
        if (object.is_object() && object.value("name", std::string()) == check) return readResult(object, result);
    return false;
}

std::string jsonReport(const Report& report)
{
    json checks = json::array();
    for (const CheckResult& result : report.results) {
        json object = resultObject(result);
        // Only a failure carries its command, made from the options of the whole run narrowed to
        // this one check.
        if (result.outcome == Outcome::Failed) object["repeat"] = repeatCommand(report.options, result.name);
        checks.push_back(std::move(object));
    }
    json out{{"library", report.options.library},
             {"strictness", report.options.strictness},
             {"seed", report.options.seed},
             {"isolated", report.options.isolate},
             {"checks", checks},
             {"passed", report.allPassed()}};
    // A library that could not be read has an "error" and none of the subject's keys, so a reader
    // can tell the two kinds of report apart by that key.
    if (!report.load_error.empty()) {
        out["error"] = report.load_error;
    } else {
        out["interface"] = interfaceName(report.subject.kind);
        out["name"] = report.subject.name;
        out["editor"] = report.subject.has_editor;
    }
    // Bytes of any text a plug-in returned, printed as they came: never refuse them.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string resultText(const Options& options, const CheckResult& result)
{
    // Reused for each piece; snprintf cuts a longer piece to 255 characters and its terminator.
    // The outcome takes 8 columns and a space, so the 9 spaces that open the lines below put their
    // text under the check's name.
    char line[256];
    std::snprintf(line, sizeof line, "%-8s %-22s %7.2f s", outcomeName(result.outcome), result.name.c_str(), result.seconds);
    std::string text = line;
    for (const auto& [name, value] : result.measurements) {
        std::snprintf(line, sizeof line, "  %s %.4g", name.c_str(), value);
        text += line;
    }
    text += "\n";
    // The reason is shown for a skipped outcome alone: a check that failed and also holds a skip
    // reason counts as failed.
    if (result.outcome == Outcome::Skipped) text += "         why: " + result.skip_reason + "\n";
    if (options.verbose)
        for (const std::string& note : result.notes) text += "         tried: " + note + "\n";
    for (const std::string& failure : result.failures) text += "         " + failure + "\n";
    if (result.outcome == Outcome::Failed) text += "         repeat: " + repeatCommand(options, result.name) + "\n";
    return text;
}

std::string summaryText(const Report& report)
{
    if (!report.load_error.empty()) return {};
    size_t counts[3] = {0, 0, 0};
    // The outcome is the index, so Passed, Failed and Skipped must have the values 0, 1 and 2, in
    // the order the line below prints them.
    for (const CheckResult& result : report.results) ++counts[static_cast<int>(result.outcome)];
    char line[160];
    std::snprintf(line, sizeof line, "%s (%s): %zu passed, %zu failed, %zu skipped\n", report.subject.name.c_str(),
                  interfaceName(report.subject.kind), counts[0], counts[1], counts[2]);
    return line;
}

std::string textReport(const Report& report)
{
    // With a load error no check has run, so the message stands alone, without result lines or
    // counts.
    if (!report.load_error.empty()) return "modhost validate: " + report.load_error + "\n";
    std::string text;
    for (const CheckResult& result : report.results) text += resultText(report.options, result);
    return text + summaryText(report);
}

}  // namespace modhost::validate
