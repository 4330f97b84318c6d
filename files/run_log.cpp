#include "files/run_log.h"
