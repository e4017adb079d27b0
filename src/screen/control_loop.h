#pragma once
// The keyboard control loop while a song plays; returns on Esc.

void gui();
