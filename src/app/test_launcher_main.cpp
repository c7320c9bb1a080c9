// quarn-test-launcher: quarn-launcher with the window tests' own commands.
#include "app/startup.hpp"
#include "app/test_commands.hpp"

int main(int argc, char** argv) { quarn::run_application(argc, argv, quarn::test_command_table()); }
