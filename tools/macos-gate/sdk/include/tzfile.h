/* The two paths ICU's putil.cpp takes from Darwin's tzfile.h. */
#define TZDIR "/usr/share/zoneinfo"
#define TZDEFAULT "/etc/localtime"
