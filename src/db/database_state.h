#pragma once
struct RunContext;
// Clears the counters and marks the entries of earlier runs from NoltSV.db
// or, failing that, from the have list.
bool loadDatabaseState(RunContext& ctx);
bool readDatabaseFile(RunContext& ctx);
void readHaveList(RunContext& ctx);
