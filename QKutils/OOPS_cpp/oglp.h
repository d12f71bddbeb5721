// The 2-D drawing layer's frame calls: clearing the window, the projection
// that maps window pixels to GL coordinates, and presenting a frame.  Main
// thread only, with the window's context current; nothing here fails.
#pragma once

// Clears colour and depth of the whole window.
void OGL_clear_screen();
// Orthographic projection over the window in pixels, origin bottom left.
void OGL_reset_projection();
// Presents the frame (buffer swap).
void OGL_swap_buffers();
