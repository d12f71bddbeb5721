#include "installer/maintenance.h"
