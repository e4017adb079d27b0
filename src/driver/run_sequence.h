#pragma once
// The whole run of the program, from the banner to the closing notice, shared by quenda and
// quenda-render. The two programs differ only in what happens while the song plays and at the
// samples-not-loaded prompt.

struct RunControl {
  // Replaces the prompt on row 7 and its key wait; null keeps them.
  void (*samples_not_loaded)(int count);
  // Replaces the control loop; null runs gui(). Returns when the player is to stop.
  void (*while_playing)();
  // False leaves out the closing notice.
  bool closing_notice;
};

// Returns the exit status: 0 after the closing notice or the usage text, 1 after an error.
int run_quenda(int argc, char** argv, const RunControl* control);
