#include "QKutils/OOPS_cpp/oglp.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include "QKutils/GenC/qk_window.h"

void OGL_clear_screen() {
  if (!main_win.context) return;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OGL_reset_projection() {
  if (!main_win.context) return;
  glViewport(0, 0, main_win.width, main_win.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, main_win.width, 0, main_win.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OGL_swap_buffers() {
  if (!main_win.context) return;
  glXSwapBuffers(main_win.display, main_win.window);
}
