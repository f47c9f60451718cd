// The embedded pictures and texts of the windows.
#pragma once

// Registers the embedded resources (they live in a static library, so nothing else would pull them
// in) and makes their MAINICON the application's icon.
void EnsureResources();
