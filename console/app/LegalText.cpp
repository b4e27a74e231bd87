/*
 * Joins three fixed blocks, terms, service notice and credits, into one text, with the current
 * local year written into a copy of the notice.
 */
#include "LegalText.h"

#include <ctime>

namespace {

const char kTerms[] =
    "TERMS OF USE\n\n"
    "This software is provided \"as is\", without warranty of any kind. In no event shall the maker be liable "
    "for any claim, damages or other liability arising from the use of the software or of the streams it "
    "handles.\n\n"
    "Intellectual property: the software, its documentation and its pictures are the maker's property and are "
    "protected by copyright law and international treaties.\n\n"
    "Licence of use: you may install and use the software on computers that you own or control, together with "
    "the maker's encoders and decoders. You may not sell, rent or lend it, nor take it apart.\n\n"
    "Trademarks: Orvel, Voltane, Quillmark, ZOLT3 and ZOLT5 are trademarks of their owner; other names may be "
    "trademarks of theirs.\n\n"
    "The maker may change the product's design and these terms without notice.\n\n";

// getLegalText searches this block for the digits 2018 and replaces their first occurrence, so the
// ownership line must keep them and no earlier sentence may contain them.
const char kService[] =
    "This console configures and watches the Quillmark encoder service and the Orvel decoder. The content of "
    "the streams that pass through them belongs to its owners; you are responsible for the rights to send and "
    "receive it.\n\n"
    "Copyright (c) 2018 Quillmark. All rights reserved. Quillmark and the Quillmark logo are trademarks of "
    "Quillmark.\n\n";

const char kCredits[] =
    "Other Credits:\n"
    " - inih, the INI file reader (New BSD License)\n"
    " - TinyXML (zlib License)\n"
    " - wxWidgets (wxWindows Library Licence 3.1)\n"
    " - CPU and memory load code (Apache License 2.0)\n"
    " - tmtp (Zope Public License 2.1)\n"
    " - strnatcmp, natural-order string comparison (zlib License)\n";

}  // namespace

std::string getLegalText()
{
    std::string service = kService;
    const time_t now = time(nullptr);
    struct tm local;
    // When the local time cannot be had, the notice keeps the year it was written with.
    if (localtime_r(&now, &local)) {
        // tm_year counts from 1900, so 125 gives "2025"; the 4 is the length of the digits
        // replaced.
        const size_t year = service.find("2018");
        if (year != std::string::npos)
            service.replace(year, 4, std::to_string(1900 + local.tm_year));
    }
    // service is a std::string, which makes both + operators join text; two bare char arrays could
    // not be added.
    return kTerms + service + kCredits;
}
