// Every check, in the order it runs. A new group of checks is a file in validate/ with
// a function answering its table, declared in checks.h and joined here.
#include "modhost/validate/checks.h"
#include "modhost/validate/validator.h"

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
                 // Painting joins here (an editor painted at every size, after every
                 // gesture, into a host surface), and envelope files after it (load and
                 // save through the host's dialogs, any bytes in a file): each a group of
                 // its own file beside editor.cpp.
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
