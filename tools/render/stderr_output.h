#pragma once
// Where the program's standard output goes in quenda-render: to stderr, as whole lines. Quiet,
// only the error lines pass.
namespace render {

void send_program_output_to_stderr(bool quiet);
// Writes out a line the program left unfinished.
void finish_program_output();

}  // namespace render
