// Natural-order comparison of texts: digit runs compare by value, so "0.2.10" sorts after
// "0.2.9"; runs that start with a zero compare as fractions ("1.05" before "1.5"). White space is
// skipped. Results are -1, 0 or 1.
#pragma once

int strnatcmp(const char* a, const char* b);
// The same with letters compared in upper case.
int strnatcasecmp(const char* a, const char* b);
int strnatcmp0(const char* a, const char* b, int fold_case);

// The digit-run comparisons: as integers (the first differing digit decides unless a run is
// longer) and as fractions (digit by digit, the shorter run is smaller).
int compare_right(const char* a, const char* b);
int compare_left(const char* a, const char* b);

int nat_isspace(char c);
int nat_isdigit(char c);
char nat_toupper(char c);
