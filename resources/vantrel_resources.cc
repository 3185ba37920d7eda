// The program's resources: the menu VANTREL, the dialog ABOUT and the icon VANTREL.
#include "resources/vantrel_resources.h"

#include "platform/win.h"

namespace {

// Describes the resources as constant tables that point to one another, from the single items up
// to `kTable`, whose address is handed out at the end. Each table is defined before the one that
// refers to it. The counts beside the pointers are written by hand, so a new entry needs its count
// raised where the array is used, or it is not covered.
const res::MenuItem kHelpItems[] = {
    {"&About", CM_ABOUT, nullptr, 0},
};

// The command is 0 because this entry only opens a drop-down; MenuTable::by_command() does not
// match such an entry, even when asked for 0.
const res::MenuItem kMenuBar[] = {
    {"&Help", 0, kHelpItems, 1},
};

const res::Menu kMenus[] = {
    {"VANTREL", kMenuBar, 1},
};

// No WS_TABSTOP here: the texts take no keyboard focus, which leaves the button as the dialog's
// only tab stop.
constexpr uint32_t kStaticStyle = WS_CHILD | WS_VISIBLE | WS_GROUP;
constexpr uint32_t kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The texts share the id -1, so an id cannot tell them apart; the button has IDOK, the standard id
// of an OK button.
const res::DialogControl kAboutControls[] = {
    {res::ControlKind::StaticCentred, -1, "Vantrel V1.1", kStaticStyle, false, 26, 9, 89, 18},
    {res::ControlKind::StaticCentred, -1,
     "Controls a message light for BitFax Pro V3.07 and Monitors the power status of an APC "
     "BackUPS 400",
     kStaticStyle, true, 10, 54, 121, 29},
    {res::ControlKind::PushButton, IDOK, "OK", kButtonStyle, false, 54, 97, 24, 14},
};

const res::Dialog kDialogs[] = {
    {"ABOUT", "About", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 21, 26, 142, 126,
     kAboutControls, 3},
};

// A two-colour lamp, red over green, on its socket, with the cable to a mains plug.
const char* const kIconRows[] = {
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWKKKKWWWWWWWWWWWWWWWWW",
    "WWWWWWWWKKKKKKKKKKWWWWWWWWWWWWWW", "WWWWWWWKKRRRRRRRRKKWWWWWWWWWWWWW",
    "WWWWWWKKRRRRRRRRRRKKWWWWWWWWWWWW", "WWWWWKKRYYRRRRRRRRRKKWWWWWWWWWWW",
    "WWWWKKRYYRRRRRRRRRRRKKWWWWWWWWWW", "WWWWKRRYRRRRRRRRRRRRRKWWWWWWWWWW",
    "WWWWKRRRRRRRRRRRRRRRrKWWWWWWWWWW", "WWWKKRRRRRRRRRRRRRRRrKKWWWWWWWWW",
    "WWWKKRRRRRRRRRRRRRRRrKKWWWWWWWWW", "WWWKKGGGGGGGGGGGGGGGgKKWWWWWWWWW",
    "WWWKKGGGGGGGGGGGGGGGgKKWWWWWWWWW", "WWWWKGGGGGGGGGGGGGGGgKWWWWWWWWWW",
    "WWWWKGGGGGGGGGGGGGGggKWWWWWWWWWW", "WWWWKKGGGGGGGGGGGGGgKKWWWWWWWWWW",
    "WWWWWKKGGGGGGGGGGGgKKWWWWWWWWWWW", "WWWWWWKKGGGGGGGGggKKWWWWWWWWWWWW",
    "WWWWWWWKKGGGGggggKKWWWWWWWWWWWWW", "WWWWWWWWKKKKKKKKKKWWWWWWWWWWWWWW",
    "WWWWWWWWKKKKKKKKKKWWWWWWWWWWWWWW", "WWWWWWWWKDDDDDDDDKWWWWWWWWWWWWWW",
    "WWWWWWWWKDDDDDDDDKWWWWWWWWWWWWWW", "WWWWWWWWKKKKKKKKKKWWWWWWWWWWWWWW",
    "WWWWWWWWWWWWKKWWWWWWWWWKKKKKKWWW", "WWWWWWWWWWWWKKWWWWWWWWWKDDDDKWWW",
    "WWWWWWWWWWWWKKWWWWWWWWWKDDDDKSSS", "WWWWWWWWWWWWKKWWWWWWWWWKDDDDKWWW",
    "WWWWWWWWWWWWKKKKKKKKKKKKDDDDKSSS", "WWWWWWWWWWWWKKKKKKKKKKKKDDDDKWWW",
    "WWWWWWWWWWWWWWWWWWWWWWWKKKKKKWWW", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
};

// Each letter in the rows needs a colour in this list, and case matters: R is the bright red of
// the lamp, r its dark edge. The picture must keep 32 rows of 32 letters to match the size given.
const res::Icon kIcons[] = {
    {"VANTREL", 32, 32, kIconRows,
     "W=FFFFFF K=000000 R=FF0000 r=800000 G=00FF00 g=008000 Y=FFFF00 D=808080 S=C0C0C0"},
};

const res::Table kTable = {kMenus, 1, kDialogs, 1, kIcons, 1};

}  // namespace

// The table is static and constant: it lasts as long as the program, and the caller must not free
// it.
const res::Table* vantrel_resources() {
  return &kTable;
}
