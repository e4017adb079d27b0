#pragma once
// The checks of a render's files, made before anything is created: the module must open as
// the player will open it, no output may be the module itself (by whatever name), the timeline
// may not be the sound file, the sound file's extension must name a kind that can be written,
// and the kind must be able to hold the seconds asked for.
#include <string>

#include "render_options.h"

namespace render {

// One line to stderr: "PROGRAM: TEXT", with control bytes shown as glyphs.
void render_message(const char* program, const std::string& text);

// 0 when the render may begin; else 1 after one message.
int check_render_files(const RenderOptions& options, const char* program);

}  // namespace render
