#pragma once
// The checks of a render's files, made before anything is created: the module must open as
// the player will open it, every output (the sound file, the tick timeline, the screen and the
// settings' files) must be a file of its own and none the module or the key script, the sound
// file's extension must name a kind that can be written, and the kind must be able to hold
// the seconds asked for.
#include <string>

#include "host/settings.h"
#include "render_options.h"

namespace render {

// One line to stderr: "PROGRAM: TEXT", with control bytes shown as glyphs.
void render_message(const char* program, const std::string& text);

// Whether the sound goes to standard output (--output -).
bool to_standard_output(const RenderOptions& options);

// 0 when the render may begin; else 1 after one message.
int check_render_files(const RenderOptions& options, const host::Settings& settings, const char* program);

}  // namespace render
