#!/usr/bin/env python3
"""Writes src/player/pitch_tables.cpp, the player's constant tables, from their defining rules:
   tools/tables/make_pitch_tables.py > src/player/pitch_tables.cpp
The committed file is the data; this is how it was made."""
import math

PAL_CLOCK = 3546895.0   # the period clock of PAL machines, Hz
NTSC_CLOCK = 3579545.0  # and of NTSC machines


def pitches(clock):
    # 0xE000 plays 44,100 points per second; 4096 units an octave.
    return [math.floor(57344 + 4096 * math.log2(clock / (p * 44100.0))) for p in range(113, 857)]


def attenuations():
    # The amplitude v / 64 in attenuation steps of about 0.377 dB; volume 0 is silent.
    return [255] + [math.floor(53 * math.log10(64.0 / v) + 0.5) for v in range(1, 64)]


def half_sine():
    return [math.floor(255 * math.sin(math.pi * i / 32)) for i in range(32)]



def rows(values, per_row, width):
    lines = []
    for k in range(0, len(values), per_row):
        lines.append("    " + " ".join(("%d," % v).rjust(width) for v in values[k:k + per_row]).rstrip())
    return "\n".join(lines)


def main():
    pal, ntsc = pitches(PAL_CLOCK), pitches(NTSC_CLOCK)
    for t in (pal, ntsc):
        assert all(a > b for a, b in zip(t, t[1:]))
    print("// The player's constant tables, written by tools/tables/make_pitch_tables.py from their")
    print("// rules: the pitch of every period 113..856 for the two period clocks, the attenuation of")
    print("// every volume and the half-sine of vibrato and tremolo.")
    print('#include "player/pitch_tables.h"')
    print()
    print("// floor(57344 + 4096 * log2(3546895 / (period * 44100))), entry i for period 113 + i.")
    print("// clang-format off")
    print("const WORD freq_pal[744] = {")
    print(rows(pal, 12, 6))
    print("};")
    print("// clang-format on")
    print()
    print("// The same for the NTSC period clock, 3579545 Hz.")
    print("// clang-format off")
    print("const WORD freq_ntsc[744] = {")
    print(rows(ntsc, 12, 6))
    print("};")
    print("// clang-format on")
    print()
    print("// floor(53 * log10(64 / v) + 0.5) for v = 1..63; volume 0 is silent.")
    print("// clang-format off")
    print("const BYTE vol_table[64] = {")
    print(rows(attenuations(), 16, 4))
    print("};")
    print("// clang-format on")
    print()
    print("// floor(255 * sin(pi * i / 32)).")
    print("// clang-format off")
    print("const BYTE sinetable[32] = {")
    print(rows(half_sine(), 16, 4))
    print("};")
    print("// clang-format on")


if __name__ == "__main__":
    main()
