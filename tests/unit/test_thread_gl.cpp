// Worker GL contexts: with a display, every pool worker owns a context that
// shares objects with the main window's context.  Skipped without a display;
// tests/scripts/window_gl_workers.sh runs it under a private X server.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"
#include "test_util.h"

namespace {

// Runs on a worker: makes a texture there and returns its name (0 without
// a current context).
int make_texture(void*) {
  if (!glGetString(GL_VERSION)) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint32_t pixel = 0xFF00FF00u;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  glFinish();
  return static_cast<int>(name);
}

TEST(ThreadGL, WorkersShareObjectsWithTheMainContext) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display";
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) GTEST_SKIP() << "the X display cannot be opened";
  // The server resets when its last client leaves: keep the probe until the
  // window's own connection is open.
  open_display();
  XCloseDisplay(probe);

  static temp_dir log_dir;
  qk_log_open(log_dir.path + "Log.txt");
  screen_size_check(screen_apply);
  ASSERT_TRUE(create_main_window());
  OGL_detect_extensions();
  if (!gl_caps.worker_contexts_avail) GTEST_SKIP() << "the driver offers no pixel buffers";

  thread_system_start();
  pool_start_workers(2, true);
  EXPECT_EQ(pool_gl_worker_count(), 2);
  EXPECT_EQ(gl_caps.worker_contexts_avail, 1);  // nothing was withdrawn
  job_record* job = job_submit(make_texture, nullptr);
  ASSERT_TRUE(job_wait(job, 10000));
  int name = job_collect(job);
  EXPECT_NE(name, 0);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(name)), GL_TRUE);  // seen by the main context
  pool_shutdown();
  destroy_main_window();
  qk_log_close();
}

}  // namespace
