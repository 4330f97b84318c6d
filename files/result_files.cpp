#include "files/result_files.h"
