#pragma once
struct RunContext;
// Two banner lines: standard output with the version word, else standard error.
void printBanner(RunContext& ctx);
// Usage and help text on standard error, with a pause for ENTER.
void printUsage(RunContext& ctx);
