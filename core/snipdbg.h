// Debug printing.
#pragma once

// Prints like printf, to the program's log.
void DbgPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
