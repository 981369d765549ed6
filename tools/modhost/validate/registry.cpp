// Every check, in the order it runs. A new group of checks is a file in validate/ with
// a function answering its table, declared in checks.h and joined here.
#include "validate/checks.h"
#include "validate/validator.h"

namespace modhost::validate {

const std::vector<Check>& allChecks()
{
    static const std::vector<Check> checks = [] {
        std::vector<Check> all;
        for (std::vector<Check> (*group)() : {
                 lifecycleChecks,
                 pinTableChecks,
                 timingChecks,
                 eventChecks,
                 audioInputChecks,
                 sleepChecks,
                 stateChecks,
                 hostileHostChecks,
                 editorChecks,
                 paintChecks,
                 fileChecks,
                 processCostChecks,
             }) {
            std::vector<Check> more = group();
            all.insert(all.end(), more.begin(), more.end());
        }
        return all;
    }();
    return checks;
}

}  // namespace modhost::validate
