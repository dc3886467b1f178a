// The built programs' in-process entries, looked up by executable name.
#pragma once

#include <string_view>
#include <vector>

#include "toolkit/program.h"

namespace treetest {

// nullptr when no program has that name.
const tree::Program* findProgram(std::string_view name);

const std::vector<const tree::Program*>& allPrograms();

}  // namespace treetest
