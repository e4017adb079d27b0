#pragma once
// The finetune steps: what a sample's finetune nibble, and the set-finetune command's, add to
// the pitch. The reader turns each sample's nibble into its step at load time.
#include "platform/types.h"

extern const std::int16_t finetune[16];
