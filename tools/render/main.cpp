// quenda-render: plays a module on the emulated machine offline and writes what the card
// plays to a sound file.
#include "host/standard_descriptors.h"
#include "render_session.h"

int main(int argc, char** argv) {
  host::hold_standard_descriptors();
  return render::render_main(argc, argv);
}
