#pragma once
// Builds small zip archives in memory for tests: natives jars, installer jars, broken archives.

#include <string>
#include <utility>
#include <vector>

namespace quarn::test {

// Entries in the given order, deflated. Names are stored as given (a test may pass "../evil").
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace quarn::test
