#pragma once
struct RunContext;
void writeMissList(RunContext& ctx);
// Have list, database file and both duplicates reports.
void writeHaveReports(RunContext& ctx);
