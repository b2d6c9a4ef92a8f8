// The verbs of tolvex-cli. Each lives in its own file and is listed once in
// the dispatch table of main.cpp. A verb gets its arguments after the verb
// name (argv[0] is the verb) and returns the process exit code.
#pragma once

int runCabVerb(int argc, char** argv);
int runBuildVerb(int argc, char** argv);
