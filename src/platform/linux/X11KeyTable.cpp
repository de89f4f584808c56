#include "platform/linux/X11KeyTable.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <utility>

namespace {

// The first keysym of each key is the one synthetic keystrokes use.
constexpr std::pair<xcb_keysym_t, KeyCode> table[] = {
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
    {XK_space, KeyCode::Space},
    {XK_Return, KeyCode::Return},
    {XK_Tab, KeyCode::Tab},
    {XK_Escape, KeyCode::Escape},
    {XK_BackSpace, KeyCode::Delete},
    {XK_a, KeyCode::A},
    {XK_b, KeyCode::B},
    {XK_c, KeyCode::C},
    {XK_d, KeyCode::D},
    {XK_e, KeyCode::E},
    {XK_f, KeyCode::F},
    {XK_g, KeyCode::G},
    {XK_h, KeyCode::H},
    {XK_i, KeyCode::I},
    {XK_j, KeyCode::J},
    {XK_k, KeyCode::K},
    {XK_l, KeyCode::L},
    {XK_m, KeyCode::M},
    {XK_n, KeyCode::N},
    {XK_o, KeyCode::O},
    {XK_p, KeyCode::P},
    {XK_q, KeyCode::Q},
    {XK_r, KeyCode::R},
    {XK_s, KeyCode::S},
    {XK_t, KeyCode::T},
    {XK_u, KeyCode::U},
    {XK_v, KeyCode::V},
    {XK_w, KeyCode::W},
    {XK_x, KeyCode::X},
    {XK_y, KeyCode::Y},
    {XK_z, KeyCode::Z},
    {XK_0, KeyCode::Zero},
    {XK_1, KeyCode::One},
    {XK_2, KeyCode::Two},
    {XK_3, KeyCode::Three},
    {XK_4, KeyCode::Four},
    {XK_5, KeyCode::Five},
    {XK_6, KeyCode::Six},
    {XK_7, KeyCode::Seven},
    {XK_8, KeyCode::Eight},
    {XK_9, KeyCode::Nine},
    {XK_F1, KeyCode::F1},
    {XK_F2, KeyCode::F2},
    {XK_F3, KeyCode::F3},
    {XK_F4, KeyCode::F4},
    {XK_F5, KeyCode::F5},
    {XK_F6, KeyCode::F6},
    {XK_F7, KeyCode::F7},
    {XK_F8, KeyCode::F8},
    {XK_F9, KeyCode::F9},
    {XK_F10, KeyCode::F10},
    {XK_F11, KeyCode::F11},
    {XK_F12, KeyCode::F12},
};

} // namespace

namespace X11KeyTable {

std::optional<KeyCode> keyFor(xcb_keysym_t keysym)
{
    for (const auto& [candidate, key] : table) {
        if (candidate == keysym)
            return key;
    }
    return std::nullopt;
}

xcb_keysym_t keysymFor(KeyCode key)
{
    for (const auto& [keysym, candidate] : table) {
        if (candidate == key)
            return keysym;
    }
    return XCB_NO_SYMBOL;
}

} // namespace X11KeyTable
