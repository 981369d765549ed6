// The files a run will write, checked against each other and against what the run
// reads before any of them is touched: an output that is the patch, a source file, a
// loaded library or another output (by what the names resolve to, not how they are
// spelled) would destroy it, and an output whose folder is missing fails only after the
// others were written.
#pragma once

#include <string>
#include <vector>

namespace modhost {

struct NamedFile {
    std::string path;
    std::string what;  // "the patch", "the library of module \"envelope\"", "--wav", ...
};

// Empty when every output may be written; otherwise why not, naming both files.
std::string outputsRefusal(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

}  // namespace modhost
