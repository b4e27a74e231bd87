// The decoder's front-panel menu tree. Names are what the panel shows (and what control-port menu
// paths match), identifiers the actions of LcdActions.cpp.
#include "TransDecoder/App/LcdActions.h"

namespace {

// Every list below ends with a copy of this entry. The tables are passed on as bare pointers
// without a length, so a list that lost its end marker would be read past its last element.
constexpr LcdMenuItem kEnd = {nullptr, nullptr, 0, nullptr};

// Fills the submenu field of entries in the metadata and info tables. Such an entry is neither a
// plain action, which has null there, nor the parent of a table in this file.
LcdMenuItem* const S = SHOW_EXTENDED;

// CHANGE uses 2000, directly below the test entries 2001 to 2012, so neither group has a free
// number between them.
LcdMenuItem menu_mcast[] = {
    {"ENABLE M-CAST", nullptr, 1006, nullptr}, {"SET 224.1.1.1", nullptr, 1007, nullptr},
    {"CHANGE", nullptr, 2000, nullptr}, kEnd};

// The seconds exist here only as label text; what reaches the action code is the identifier, 5400
// to 5407. A changed label therefore needs the matching change in the action, or the panel shows
// one value and sets another.
LcdMenuItem menu_ajtimeout[] = {
    {"SET 0 SEC", nullptr, 5400, nullptr},   {"SET 30 SEC", nullptr, 5401, nullptr},
    {"SET 45 SEC", nullptr, 5402, nullptr},  {"SET 60 SEC", nullptr, 5403, nullptr},
    {"SET 120 SEC", nullptr, 5404, nullptr}, {"SET 240 SEC", nullptr, 5405, nullptr},
    {"SET 300 SEC", nullptr, 5406, nullptr}, {"SET 9999 SEC", nullptr, 5407, nullptr}, kEnd};

// One list for both jitter menus, so they offer the same steps and differ only in their
// identifiers. The base itself belongs to the parent entry, and the choices take base + 1 to base
// + 11.
#define JITTER_MENU(base)                                                                              \
    {                                                                                                  \
        {"SET 0 PK", nullptr, base + 1, nullptr}, {"SET 5 PK", nullptr, base + 2, nullptr},           \
            {"SET 10 PK", nullptr, base + 3, nullptr}, {"SET 30 PK", nullptr, base + 4, nullptr},     \
            {"SET 50 PK", nullptr, base + 5, nullptr}, {"SET 100 PK", nullptr, base + 6, nullptr},    \
            {"SET 300 PK", nullptr, base + 7, nullptr}, {"SET 500 PK", nullptr, base + 8, nullptr},   \
            {"SET 800 PK", nullptr, base + 9, nullptr}, {"SET 1000 PK", nullptr, base + 10, nullptr}, \
            {"SET 2000 PK", nullptr, base + 11, nullptr}, kEnd                                         \
    }
// Gives 5002 (0 PK) to 5012 (2000 PK). A twelfth choice would get 5013, which menu_info already
// uses for PROFILE.
LcdMenuItem menu_jitter[] = JITTER_MENU(5001);
// Gives 5102 to 5112; the next number, 5113, is SHUFFLE in menu_info.
LcdMenuItem menu_jitter2[] = JITTER_MENU(5101);
#undef JITTER_MENU

// Entries with a submenu still carry an identifier of their own, for example 5115 for IP M-CAST.
// RESTART runs 1001 without the question that menu_restart_decoder puts before the same action.
// LcdAdapterMenu is defined further down, but its extern declaration in the header lets its
// address be used here.
LcdMenuItem menu_network[] = {
    {"IP UNICAST", nullptr, 1005, nullptr},   {"IP M-CAST", menu_mcast, 5115, nullptr},
    {"AUTOJITTER", nullptr, 5116, nullptr},   {"A-J-TIMOUTE", menu_ajtimeout, 5117, nullptr},
    {"JITTER", menu_jitter, 5001, nullptr},   {"JITTER2", menu_jitter2, 5101, nullptr},
    {"NET PORT", nullptr, 7009, nullptr},     {"NET ADAPTERS", LcdAdapterMenu, 7001, nullptr},
    {"RESTART", nullptr, 1001, nullptr},      kEnd};

// Identifiers run from 8020 to 8027 in list order, while the parent entry SET STD has 8001.
LcdMenuItem menu_std[] = {
    {"AUTO", nullptr, 8020, nullptr},   {"SD NTSC", nullptr, 8021, nullptr}, {"SD PAL", nullptr, 8022, nullptr},
    {"HD 720", nullptr, 8023, nullptr}, {"HD 1080", nullptr, 8024, nullptr}, {"DCI 2K", nullptr, 8025, nullptr},
    {"UHD 4K", nullptr, 8026, nullptr}, {"DCI 4K", nullptr, 8027, nullptr},  kEnd};

// Scan type and rate are chosen together: p50 is 8061 and i50 is 8054. The numbers follow the list
// without gaps from 8050 to 8063, so a rate inserted in the middle needs a number outside that
// run, or all later ones shift away from their actions.
LcdMenuItem menu_fps[] = {
    {"AUTO", nullptr, 8050, nullptr},   {"p23.98", nullptr, 8051, nullptr}, {"p24", nullptr, 8052, nullptr},
    {"p25", nullptr, 8053, nullptr},    {"i50", nullptr, 8054, nullptr},    {"p29.97", nullptr, 8055, nullptr},
    {"i59.94", nullptr, 8056, nullptr}, {"p30", nullptr, 8057, nullptr},    {"i60", nullptr, 8058, nullptr},
    {"p47.95", nullptr, 8059, nullptr}, {"p48", nullptr, 8060, nullptr},    {"p50", nullptr, 8061, nullptr},
    {"p59.94", nullptr, 8062, nullptr}, {"p60", nullptr, 8063, nullptr},    kEnd};

// The parent SDI LINK has 8009 and the choices follow it directly.
LcdMenuItem menu_sdilink[] = {
    {"SINGLE", nullptr, 8010, nullptr}, {"DUAL", nullptr, 8011, nullptr},
    {"QUAD", nullptr, 8012, nullptr},   {"OCTA", nullptr, 8013, nullptr}, kEnd};

LcdMenuItem menu_aratio[] = {
    {"ANAMORPHIC", nullptr, 8016, nullptr}, {"LETTERBOX", nullptr, 8017, nullptr},
    {"CENTERCUT", nullptr, 8018, nullptr},  kEnd};

// List position is display order only. The identifiers come from two ranges, 40xx and 80xx, and
// are not sorted, so entries can be moved without touching the actions as long as each keeps its
// number.
LcdMenuItem menu_video[] = {
    {"SET STD", menu_std, 8001, nullptr},      {"SET FPS", menu_fps, 8002, nullptr},
    {"SDI LINK", menu_sdilink, 8009, nullptr}, {"PREFER PsF", nullptr, 8003, nullptr},
    {"FORCE RGB", nullptr, 8006, nullptr},     {"VIDEO BITS", nullptr, 8007, nullptr},
    {"FORBID DCI", nullptr, 8008, nullptr},    {"CLOSED CAP", nullptr, 4047, nullptr},
    {"VIDEO ANC", nullptr, 4049, nullptr},     {"ARAT CVT", menu_aratio, 8015, nullptr}, kEnd};

// The choices start at 5303, and their parent STNDBY DEL has the unrelated number 4036, so one
// cannot be worked out from the other.
LcdMenuItem menu_standby_delay[] = {
    {"SET 1 SEC", nullptr, 5303, nullptr},  {"SET 2 SEC", nullptr, 5304, nullptr},
    {"SET 5 SEC", nullptr, 5305, nullptr},  {"SET 10 SEC", nullptr, 5306, nullptr},
    {"SET 15 SEC", nullptr, 5307, nullptr}, {"SET 20 SEC", nullptr, 5308, nullptr},
    {"SET 25 SEC", nullptr, 5309, nullptr}, {"SET 30 SEC", nullptr, 5310, nullptr},
    {"SET 60 SEC", nullptr, 5311, nullptr}, kEnd};

// Going by the labels, two entries are steps relative to the current value and one returns to
// zero, unlike the other setting lists, which name fixed values.
LcdMenuItem menu_avsync[] = {
    {"RESET 00", nullptr, 4018, nullptr}, {"+1 FRAME", nullptr, 4019, nullptr},
    {"-1 FRAME", nullptr, 4020, nullptr}, kEnd};

LcdMenuItem menu_output[] = {
    {"VIDEO", menu_video, 4011, nullptr},        {"NO DIRT", nullptr, 8004, nullptr},
    {"LATENCY CTRL", nullptr, 4035, nullptr},    {"STNDBY IMG", nullptr, 4029, nullptr},
    {"STNDBY DEL", menu_standby_delay, 4036, nullptr}, {"STNDBYTXT", nullptr, 8005, nullptr},
    {"AUTOFIELDS", nullptr, 4037, nullptr},      {"FIELDS", nullptr, 4006, nullptr},
    {"AV-SYNC", menu_avsync, 4017, nullptr},     kEnd};

// No entry here has a table below it; each is identified by its number alone, 5201 to 5210 in list
// order.
LcdMenuItem menu_metadata[] = {
    {"SLUG", S, 5201, nullptr},       {"LOCATION", S, 5202, nullptr},     {"CONNECTION", S, 5203, nullptr},
    {"REPORTER", S, 5204, nullptr},   {"PRODUCER", S, 5205, nullptr},     {"NETWORK-1", S, 5206, nullptr},
    {"NETWORK-2", S, 5207, nullptr},  {"NETWORK-3", S, 5208, nullptr},    {"GPS.LATITUDE", S, 5209, nullptr},
    {"GPS.LONGITUDE", S, 5210, nullptr}, kEnd};

// JITTER and JITTER2 reuse 5001 and 5101 from menu_network, so one identifier gives the value in
// both places. Here they carry S instead of the list of choices, which keeps the setting itself
// under NETWORK.
LcdMenuItem menu_info[] = {
    {"VERSION", S, 32, nullptr},    {"BD", S, 33, nullptr},          {"METADATA", menu_metadata, 4200, nullptr},
    {"VIDEO", S, 6, nullptr},       {"STANDARD", S, 7, nullptr},     {"IP", S, 13, nullptr},
    {"BITRATE", S, 11, nullptr},    {"PROFILE", S, 5013, nullptr},   {"COLORSPACE", S, 5014, nullptr},
    {"RESET STATS", nullptr, 1300, nullptr}, {"LOST", S, 8, nullptr}, {"RECOV", S, 15, nullptr},
    {"FEC", S, 5114, nullptr},      {"SHUFFLE", S, 5113, nullptr},   {"FEC PAKS", S, 16, nullptr},
    {"RUNTIME", S, 10, nullptr},    {"LATENCY", S, 9, nullptr},      {"BUFFER", S, 17, nullptr},
    {"PACKS", S, 12, nullptr},      {"AUDIO", S, 14, nullptr},       {"JITTER", S, 5001, nullptr},
    {"JITTER2", S, 5101, nullptr},  kEnd};

// The fourth field holds the question, and the single entry's name tells which key answers it. The
// action is the 1001 that RESTART in menu_network also uses.
LcdMenuItem menu_restart_decoder[] = {{"ENT-YES  ESC-NO", nullptr, 1001, "RESTART NOW ?"}, kEnd};
LcdMenuItem menu_restart_system[] = {{"ENT-YES  ESC-NO", nullptr, 1002, "REBOOT NOW ?"}, kEnd};
// Identifier 0: these two entries only lead to their confirmation lists, which hold the real
// actions 1001 and 1002.
LcdMenuItem menu_restart[] = {
    {"DECODER", menu_restart_decoder, 0, nullptr}, {"SYSTEM  ", menu_restart_system, 0, nullptr}, kEnd};

// DISABLE stands first but has the last number, 2012; the patterns are 2001 to 2011. The trailing
// blanks are part of the names, which matters to whatever compares a menu path with them.
LcdMenuItem menu_test[] = {
    {"DISABLE", nullptr, 2012, nullptr},      {"SMPTE BARS", nullptr, 2001, nullptr},
    {"FULL  BARS  ", nullptr, 2002, nullptr}, {"INDIAN HEAD ", nullptr, 2003, nullptr},
    {"RVS         ", nullptr, 2004, nullptr}, {"EIA BARS    ", nullptr, 2005, nullptr},
    {"RED REFERNCE", nullptr, 2006, nullptr}, {"MULTI_BURST ", nullptr, 2007, nullptr},
    {"T PULSE     ", nullptr, 2008, nullptr}, {"MOD. RAMP   ", nullptr, 2009, nullptr},
    {"10 STEPS    ", nullptr, 2010, nullptr}, {"5  STEPS    ", nullptr, 2011, nullptr}, kEnd};

}  // namespace

// Filled at run time; one entry and the end marker.
LcdMenuItem LcdAdapterMenu[2] = {kEnd, kEnd};

// TEST must keep 5120, because SetupLcdMenu finds the entry by that number when it removes it. The
// table is not const, since entries can be taken out at run time.
LcdMenuItem menu_main[] = {
    {"NETWORK", menu_network, 1, nullptr}, {"OUTPUT", menu_output, 0, nullptr},
    {"INFO", menu_info, 0, nullptr},       {"RESTART", menu_restart, 0, nullptr},
    {"TEST", menu_test, 5120, nullptr},    kEnd};

// A single item and not a list: no end marker follows it, so it must not be walked like the tables
// above.
LcdMenuItem menu_root = {"DECODER MENU", menu_main, 0, nullptr};

// Points at the first entry of the top menu, not at menu_root; SetupLcdMenu passes it on as the
// list to search.
LcdMenuItem* DecoderMenu = menu_main;
