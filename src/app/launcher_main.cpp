// quarn-launcher: the window and everything behind it.
#include "app/startup.hpp"

int main(int argc, char** argv) { quarn::run_application(argc, argv); }
