// The loaded module's records: zero until the header is read.
#include "loader/song.h"

SONG song;
SAMPLE sample[31];
FAR<FAR<FAR<PT_NP>>> pt_pdata;
