#include "files/best_times.h"
