#include "platform/opener.hpp"

#include <gtest/gtest.h>

#include "platform/utf8.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

// Only the failure is tried here: a success would open a browser or a file-manager window on the machine
// that runs the tests.
TEST(OpenerWindows, NothingToShowGivesTheShellsText) {
    test::TempFolder folder;
    auto opener = make_system_opener();
    auto error = opener->show_folder(folder.path() / L"\u043d\u0435\u0442-\u043f\u0430\u043f\u043a\u0438");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(is_valid_utf8(*error)) << *error;
}

}  // namespace
}  // namespace quarn
