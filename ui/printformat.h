// Texts that elements hand to the text printer as printf formats come from
// string tables and scripts, not from the program: before one is used as a
// format it is checked to take only the arguments the element passes.
#pragma once

enum class PrintArg { INTEGER, FLOATING };

// True when every conversion of format is of the kind (d i u x X o c for
// integers, f F e E g G a A for floating values) with no '*' width or
// precision and no argument positions, and there are at most maxArgs of
// them; "%%" is no conversion.
bool PrintFormat_Takes(const char* format, PrintArg kind, int maxArgs);
