#include "loader/finetune_table.h"

// A finetune nibble as eighths of a semitone in pitch units: s * 4096 / 96 rounded, the
// nibble s read as a signed 4-bit number.
const std::int16_t finetune[16] = {
    0, 43, 85, 128, 171, 213, 256, 299, -341, -299, -256, -213, -171, -128, -85, -43,
};
