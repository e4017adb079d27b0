#pragma once
// Text from the command line or the environment as a message shows it: control bytes (and
// DEL) become their glyphs of the PC character set, as on the player's screen, so a name that
// holds an escape sequence cannot drive the terminal the message goes to.
#include <string>

namespace host {

std::string shown(const std::string& text);

}  // namespace host
