// The MOD file reader: the 1084-byte header into song and sample, and the pattern storage,
// three blocks linked so that pt_pdata[pattern][row][channel] reaches every cell.
#include "loader/module_reader.h"

#include "loader/finetune_table.h"
#include "platform/far_memory.h"

namespace {

// One sample header of the file, 30 bytes; the 16-bit counts are big-endian.
struct MOD_SAMPLE_HEADER {
  char name[22];
  BYTE len[2];
  BYTE finetune;
  BYTE volume;
  BYTE loop_start[2];
  BYTE loop_len[2];
};
static_assert(sizeof(MOD_SAMPLE_HEADER) == 30);

// The file's header, 1084 bytes.
struct MOD_HEADER {
  char name[20];
  MOD_SAMPLE_HEADER sample[31];
  BYTE len;
  BYTE restart;  // read and ignored
  BYTE position[128];
  char tag[4];
};
static_assert(sizeof(MOD_HEADER) == 1084);

constexpr DWORD pattern_data_offset = 1084;

struct FORMAT_TAG {
  char tag[4];
  BYTE no_channel;
};

// The format tags the player knows, tried in this order.
// clang-format off
constexpr FORMAT_TAG format_tags[8] = {
    {{'M', '.', 'K', '.'}, 4}, {{'M', '!', 'K', '!'}, 4}, {{'F', 'L', 'T', '4'}, 4},
    {{'4', 'C', 'H', 'N'}, 4}, {{'6', 'C', 'H', 'N'}, 6}, {{'8', 'C', 'H', 'N'}, 8},
    {{'O', 'C', 'T', 'A'}, 8}, {{'F', 'L', 'T', '8'}, 8},
};
// clang-format on

// Channel count of a format tag, 0 for a tag the player does not know.
BYTE tag_channels(const char* tag) {
  for (const FORMAT_TAG& known : format_tags) {
    bool same = true;
    for (int k = 0; k < 4; ++k) same = same && tag[k] == known.tag[k];
    if (same) return known.no_channel;
  }
  return 0;
}

WORD big_endian(const BYTE* bytes) { return static_cast<WORD>(bytes[0] << 8 | bytes[1]); }

// The byte offset of the loop's last word, two bytes before the loop's end; loop_start itself
// for a sample without a loop. Trackers write a loop length of 0 or 1 for no loop, and a loop
// that begins at or past the sample's end has nothing to play; a loop that runs past the end
// ends with the sample.
DWORD loop_end_byte(DWORD len, DWORD loop_start, WORD loop_len) {
  if (loop_len < 2 || loop_start >= len) return loop_start;
  DWORD end = loop_start + DWORD{loop_len} * 2;
  if (end > len) end = len;
  return end - 2;
}

}  // namespace

BYTE mod_headread(FileStream* modfile) {
  MOD_HEADER header;
  if (!file_seek(modfile, 0)) return 1;
  if (file_read(modfile, &header, sizeof header) != sizeof header) return 1;

  const BYTE channels = tag_channels(header.tag);
  song.no_channel = channels;
  if (channels == 0) return 1;

  for (int k = 0; k < 20; ++k) song.name[k] = header.name[k];
  song.name[20] = '\0';

  // The order table has 128 entries and position 0 must be playable: a song length outside
  // 1-128 is held to that range.
  song.no_position = header.len;
  if (song.no_position > 128) song.no_position = 128;
  if (song.no_position == 0) song.no_position = 1;

  BYTE highest = 0;
  for (int k = 0; k < 128; ++k) {
    song.position[k] = header.position[k];
    if (header.position[k] > highest) highest = header.position[k];
  }
  song.no_pattern = static_cast<BYTE>(highest + 1);  // 255 wraps to 0, which the driver reports

  for (int i = 0; i < 31; ++i) {
    const MOD_SAMPLE_HEADER& from = header.sample[i];
    SAMPLE& to = sample[i];
    for (int k = 0; k < 22; ++k) to.name[k] = from.name[k];
    to.name[22] = '\0';
    to.start = 0;
    to.len = DWORD{big_endian(from.len)} * 2;
    to.loop_start = DWORD{big_endian(from.loop_start)} * 2;
    to.loop_end = loop_end_byte(to.len, to.loop_start, big_endian(from.loop_len));
    to.finetune = finetune[from.finetune & 0x0F];  // the set-finetune command's table
    to.volume = from.volume;
  }
  return 0;
}

FAR<FAR<FAR<PT_NP>>> mod_palloc(WORD pattern, WORD row, WORD channel) {
  const std::uint64_t cells = std::uint64_t{pattern} * row * channel;
  const std::uint64_t rows = std::uint64_t{pattern} * row;
  // A request that does not fit a 32-bit size is refused like any other.
  if (cells * sizeof(PT_NP) > 0xFFFFFFFFu) return nullptr;

  const FAR<PT_NP> pt_np = far_obtain<PT_NP>(static_cast<DWORD>(cells * sizeof(PT_NP)), true);
  if (pt_np == nullptr) return nullptr;
  const FAR<FAR<PT_NP>> pt_r = far_obtain<FAR<PT_NP>>(static_cast<DWORD>(rows * sizeof(FAR<PT_NP>)), true);
  if (pt_r == nullptr) {
    far_release(pt_np);
    return nullptr;
  }
  const FAR<FAR<FAR<PT_NP>>> pt_p =
      far_obtain<FAR<FAR<PT_NP>>>(static_cast<DWORD>(pattern * sizeof(FAR<FAR<PT_NP>>)), true);
  if (pt_p == nullptr) {
    far_release(pt_r);
    far_release(pt_np);
    return nullptr;
  }

  for (DWORD i = 0; i < rows; ++i) pt_r[i] = pt_np + i * channel;
  for (DWORD i = 0; i < pattern; ++i) pt_p[i] = pt_r + i * row;
  return pt_p;
}

BYTE mod_pattread(FileStream* modfile) {
  if (!file_seek(modfile, pattern_data_offset)) return 1;
  const DWORD bytes = DWORD{song.no_channel} * 256;  // 64 rows of no_channel cells
  for (DWORD p = 0; p < song.no_pattern; ++p) {
    if (pt_pdata == nullptr) return 1;
    if (file_read_far(modfile, pt_pdata[p][0], bytes) != bytes) return 1;
  }
  return 0;
}

void mod_pfree(FAR<FAR<FAR<PT_NP>>> pt_pnp) {
  if (pt_pnp == nullptr) return;
  far_release(pt_pnp[0][0]);
  far_release(pt_pnp[0]);
  far_release(pt_pnp);
}
