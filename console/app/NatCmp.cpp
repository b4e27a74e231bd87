/*
 * Compares two texts character by character, but hands over to a digit-run comparison wherever
 * both have a digit. strnatcmp0 does the walk, and the other two entry points only fix its case
 * flag. A run comparison that finds no difference returns 0, and the walk goes on through the same
 * digits.
 */
#include "NatCmp.h"

#include <cctype>
#include <cstddef>

// isspace is undefined for negative values other than EOF, hence the cast.
int nat_isspace(char c)
{
    return isspace(static_cast<unsigned char>(c));
}

int nat_isdigit(char c)
{
    return isdigit(static_cast<unsigned char>(c));
}

char nat_toupper(char c)
{
    return char(toupper(static_cast<unsigned char>(c)));
}

// The first difference is only remembered, since a longer run wins whatever its digits: for "10"
// and "9" bias becomes -1, then the second step finds a digit only in a and returns 1.
int compare_right(const char* a, const char* b)
{
    int bias = 0;
    for (;; ++a, ++b) {
        const bool da = nat_isdigit(*a), db = nat_isdigit(*b);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (!bias && *a != *b)
            bias = *a < *b ? -1 : 1;
    }
}

// "05" against "5" ends at once with -1, as '0' is below '5'.
int compare_left(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const bool da = nat_isdigit(*a), db = nat_isdigit(*b);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
}

int strnatcmp0(const char* a, const char* b, int fold_case)
{
    for (size_t ai = 0, bi = 0;; ++ai, ++bi) {
        while (nat_isspace(a[ai]))
            ++ai;
        while (nat_isspace(b[bi]))
            ++bi;
        signed char ca = static_cast<signed char>(a[ai]);
        signed char cb = static_cast<signed char>(b[bi]);
        if (nat_isdigit(ca) && nat_isdigit(cb)) {
            const int r = ca == '0' || cb == '0' ? compare_left(a + ai, b + bi) : compare_right(a + ai, b + bi);
            if (r)
                return r;
        }
        if (!ca && !cb)
            return 0;
        if (fold_case) {
            ca = static_cast<signed char>(nat_toupper(ca));
            cb = static_cast<signed char>(nat_toupper(cb));
        }
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
    }
}

int strnatcmp(const char* a, const char* b)
{
    return strnatcmp0(a, b, 0);
}

int strnatcasecmp(const char* a, const char* b)
{
    return strnatcmp0(a, b, 1);
}
