// The control port's key table: what every key answers under "get::" and what a "set::" stores,
// applies or restarts.
#pragma once
#include <cstddef>

#include "Modules/WebCommand.h"

enum PhpKind { kPhpPlain = 0, kPhpGet = 1, kPhpSet = 2 };

struct PhpRequest {
    PhpKind kind;
    const char* key;    // lower case, 1..127 characters
    const char* value;  // after the "::" behind the key; empty when none
    bool readOnly;
    CWebAnswer& answer;

    void Text(const char* text) { answer.AddValue("result", text); }
    void Number(long long n) { answer.IntResult(n); }
};

// True when the table answered; false sends the request on to the handler table and the menu.
bool PhpKeyTable(PhpRequest& r);

// Keys whose value or answer carries a secret (a pass phrase, a login or a session code).
bool PhpSecretKey(const char* key);
// The request text for a log line: the secret part of a "set::" of such a key replaced by "****".
void PhpMaskRequest(const char* text, char* out, size_t size);
