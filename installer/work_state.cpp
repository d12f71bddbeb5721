/*
 * Holds the shared progress and run flags that work_state.h declares.
 */
#include "installer/work_state.h"

work_progress_t work_progress;
bool all_done = false;
std::string current_file_name;
