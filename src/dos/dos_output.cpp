// Standard output through DOS.
#include <stdarg.h>

#include "dos/dos_console.h"
#include "dos/dos_services.h"
#include "platform/std_output.h"

// Through DOS, with each line feed written as carriage return and line feed, as DOS text
// output has it. DOS writes at the BIOS cursor: the console's cursor goes there first and is
// taken back after.

void out_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = dos_format(text, sizeof text, format, args);
  va_end(args);
  console_cursor_to_bios();
  int from = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    dos_write(1, text + from, static_cast<WORD>(i - from));
    dos_write(1, "\r\n", 2);
    from = i + 1;
  }
  if (from < length) dos_write(1, text + from, static_cast<WORD>(length - from));
  console_cursor_from_bios();
}
