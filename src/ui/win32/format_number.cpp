/*
 * Formats a number without decimals, grouped in threes, so that 1234567 becomes 1,234,567 where
 * the separator is a comma.
 */
#include "ui/win32/format_number.h"

#include <windows.h>
#include <stdio.h>

void FormatNumber(long long number, char* out, int size) {
  // The separator is read once per process: the locale does not change during a run.
  static char thousands[2];
  if (thousands[0] == 0) {
    char separator[8] = ",";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator);
    // Only the first byte of the locale's separator is kept; an empty one is replaced by a comma.
    thousands[0] = separator[0] != 0 ? separator[0] : ',';
  }
  char digits[32];
  snprintf(digits, sizeof digits, "%lld", number);
  char decimal[] = ".";
  NUMBERFMTA format = {};
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = decimal;
  format.lpThousandSep = thousands;
  format.NegativeOrder = 1;
  // If the system cannot format the number, the plain digits are delivered instead.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, size) == 0) lstrcpynA(out, digits, size);
}
