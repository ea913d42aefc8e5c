// The outcome of one compile: the first error, with the line it was found on
// and a short text. Syntax errors, refused limits and memory running out all
// land here; later errors of the same compile are counted but not kept.
#pragma once

#include <cstdarg>
#include <cstdio>

struct CompileError {
  bool failed = false;
  bool syntax = false;  // the first error was a syntax error (shown by tools only)
  int line = 0;
  int count = 0;
  char message[256] = {};

  void Fail(int atLine, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    ++count;
    if (failed) return;
    failed = true;
    line = atLine;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
};
