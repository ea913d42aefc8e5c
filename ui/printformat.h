// Texts that elements hand to the text printer as printf formats come from
// string tables and scripts, not from the program: before one is used as a
// format it is checked to take only the arguments the element passes, and to
// ask for no more room than the printer has.
#pragma once

enum class PrintArg { INTEGER, FLOATING };

enum class PrintFormatCheck {
  TAKES,          // a format for these arguments
  NOT_A_FORMAT,   // another conversion, a '*', an argument position, or too many conversions
  TOO_WIDE,       // a width or precision over kPrintFormatWidest
  ARGUMENT_SIZE,  // a length modifier that reads another size than is passed ("%ld", "%llf", "%Lf")
};

// The widest width or precision a conversion may ask for. The printer keeps
// 1023 characters; four conversions of this width still fit, and the C
// library is never asked to pad or to produce digits by the million.
constexpr int kPrintFormatWidest = 255;

// TAKES when every conversion of format is of the kind (d i u x X o c for
// integers, f F e E g G a A for floating values) with no '*' width or
// precision, no argument positions and no length modifier but "h" or "hh"
// for integers and "l" for floating values, each width and precision at most
// kPrintFormatWidest, and there are at most maxArgs of them; "%%" is no
// conversion.
PrintFormatCheck PrintFormat_Check(const char* format, PrintArg kind, int maxArgs);

inline bool PrintFormat_Takes(const char* format, PrintArg kind, int maxArgs) {
  return PrintFormat_Check(format, kind, maxArgs) == PrintFormatCheck::TAKES;
}

// Says, once for the element whose flag *reported is, that a format asks for
// too much room or, by a length modifier, an argument of another size than
// it is given, and is printed as it stands; nothing for the other results.
// `who` names the element.
void PrintFormat_Report(const char* who, const char* format, PrintFormatCheck check, unsigned char* reported);
