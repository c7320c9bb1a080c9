// Headless host: the real dispatcher and command bodies, driven by JSON lines on standard input.
#include <cstdio>

#include "app/headless_shell.hpp"

int main() { return quarn::run_ipc_host(stdin, stdout); }
