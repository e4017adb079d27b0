// quenda-render: plays a module on the emulated machine offline and writes what the card
// plays to a WAV or FLAC file.
#include "render_session.h"

int main(int argc, char** argv) { return render::render_main(argc, argv); }
