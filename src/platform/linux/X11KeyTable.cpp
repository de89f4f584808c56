#include "platform/linux/X11KeyTable.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <utility>

namespace {

// The first keysym of each modifier is the one synthetic keystrokes use.
constexpr std::pair<xcb_keysym_t, KeyCode> modifiers[] = {
    {XK_Control_R, KeyCode::Fn},
    {XK_Control_L, KeyCode::Control},
    {XK_Alt_L, KeyCode::Option},
    {XK_Alt_R, KeyCode::Option},
    {XK_Meta_L, KeyCode::Option},
    {XK_Meta_R, KeyCode::Option},
    {XK_Super_L, KeyCode::Command},
    {XK_Super_R, KeyCode::Command},
    {XK_Shift_L, KeyCode::Shift},
    {XK_Shift_R, KeyCode::Shift},
};

// Keycodes of the US layout. They are the same in the evdev numbering of today's servers and in
// the older XFree86 one for every key listed here.
constexpr std::pair<xcb_keycode_t, KeyCode> positions[] = {
    {65, KeyCode::Space},  {36, KeyCode::Return}, {23, KeyCode::Tab},   {9, KeyCode::Escape},
    {22, KeyCode::Delete}, {38, KeyCode::A},      {56, KeyCode::B},     {54, KeyCode::C},
    {40, KeyCode::D},      {26, KeyCode::E},      {41, KeyCode::F},     {42, KeyCode::G},
    {43, KeyCode::H},      {31, KeyCode::I},      {44, KeyCode::J},     {45, KeyCode::K},
    {46, KeyCode::L},      {58, KeyCode::M},      {57, KeyCode::N},     {32, KeyCode::O},
    {33, KeyCode::P},      {24, KeyCode::Q},      {27, KeyCode::R},     {39, KeyCode::S},
    {28, KeyCode::T},      {30, KeyCode::U},      {55, KeyCode::V},     {25, KeyCode::W},
    {53, KeyCode::X},      {29, KeyCode::Y},      {52, KeyCode::Z},     {19, KeyCode::Zero},
    {10, KeyCode::One},    {11, KeyCode::Two},    {12, KeyCode::Three}, {13, KeyCode::Four},
    {14, KeyCode::Five},   {15, KeyCode::Six},    {16, KeyCode::Seven}, {17, KeyCode::Eight},
    {18, KeyCode::Nine},   {67, KeyCode::F1},     {68, KeyCode::F2},    {69, KeyCode::F3},
    {70, KeyCode::F4},     {71, KeyCode::F5},     {72, KeyCode::F6},    {73, KeyCode::F7},
    {74, KeyCode::F8},     {75, KeyCode::F9},     {76, KeyCode::F10},   {95, KeyCode::F11},
    {96, KeyCode::F12},
};

// The second of the first pair whose first is `wanted`.
template <typename Table, typename From>
auto lookUp(const Table& table, From wanted) -> std::optional<decltype(table[0].second)>
{
    for (const auto& [from, to] : table) {
        if (from == wanted)
            return to;
    }
    return std::nullopt;
}

// The first of the first pair whose second is `wanted`.
template <typename Table, typename To>
auto lookBack(const Table& table, To wanted) -> std::optional<decltype(table[0].first)>
{
    for (const auto& [from, to] : table) {
        if (to == wanted)
            return from;
    }
    return std::nullopt;
}

} // namespace

namespace X11KeyTable {

std::optional<KeyCode> modifierFor(xcb_keysym_t keysym)
{
    return lookUp(modifiers, keysym);
}

xcb_keysym_t keysymFor(KeyCode modifier)
{
    return lookBack(modifiers, modifier).value_or(XCB_NO_SYMBOL);
}

std::optional<KeyCode> keyAtPosition(xcb_keycode_t keycode)
{
    return lookUp(positions, keycode);
}

std::optional<xcb_keycode_t> positionOf(KeyCode key)
{
    return lookBack(positions, key);
}

} // namespace X11KeyTable
