// The console's light or dark appearance: the system's choice and the setting
// "force-dark-light-mode" that can override it.
#pragma once

// 1 when the system appearance is dark, else 0.
int _DetectDarkMode();
void _ForceDarkMode();
void _ForceLightMode();

// Start-up: reports the system's appearance and applies FORCE_DARK_MODE (1 dark, 2 light, 3 dark
// when the system is dark, 4 follow the system, others leave it alone).
void apply_appearance();
