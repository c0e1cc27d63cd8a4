// build_stamp.cpp -- the build's date and time, expanded in this file only.
#include "core/build_stamp.h"

const char build_date[] = __DATE__;
const char build_time[] = __TIME__;
