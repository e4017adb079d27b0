#pragma once
// The redraw hook: null until the driver installs the status redraw; never reset.

extern void (*screen_update)();
