// Weak stand-ins for the records of the loader and the driver, so the screen tests link while
// those land; the program's own definitions take precedence once they exist.
#include "driver/settings.h"
#include "loader/song.h"

__attribute__((weak)) SONG song;
__attribute__((weak)) SAMPLE sample[31];
__attribute__((weak)) PT_NP*** pt_pdata;
__attribute__((weak)) CONFIG config;
