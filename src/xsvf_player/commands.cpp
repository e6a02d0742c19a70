// The XSVF command table.
#include "xsvf_player/commands.hpp"

#include <array>

#include "xsvf_player/player.hpp"

namespace tapsmith::xsvf {

namespace {

// Bytes 0x05 and 0x06 name no command; neither do 0x19 to 0x1B (loop commands of another
// maker) nor anything from 0x1D on.
constexpr std::array<Command, 24> commands = {{
    {0x00, "XCOMPLETE", nullptr},
    {0x01, "XTDOMASK", &Player::do_xtdomask},
    {0x02, "XSIR", &Player::do_xsir},
    {0x03, "XSDR", &Player::do_xsdr},
    {0x04, "XRUNTEST", &Player::do_xruntest},
    {0x07, "XREPEAT", &Player::do_xrepeat},
    {0x08, "XSDRSIZE", &Player::do_xsdrsize},
    {0x09, "XSDRTDO", &Player::do_xsdrtdo},
    {0x0A, "XSETSDRMASKS", &Player::do_xsetsdrmasks},
    {0x0B, "XSDRINC", &Player::do_xsdrinc},
    {0x0C, "XSDRB", &Player::do_xsdrb},
    {0x0D, "XSDRC", &Player::do_xsdrc},
    {0x0E, "XSDRE", &Player::do_xsdre},
    {0x0F, "XSDRTDOB", &Player::do_xsdrtdob},
    {0x10, "XSDRTDOC", &Player::do_xsdrtdoc},
    {0x11, "XSDRTDOE", &Player::do_xsdrtdoe},
    {0x12, "XSTATE", &Player::do_xstate},
    {0x13, "XENDIR", &Player::do_xendir},
    {0x14, "XENDDR", &Player::do_xenddr},
    {0x15, "XSIR2", &Player::do_xsir2},
    {0x16, "XCOMMENT", &Player::do_xcomment},
    {0x17, "XWAIT", &Player::do_xwait},
    {0x18, "XWAITSTATE", &Player::do_xwaitstate},
    {0x1C, "XTRST", &Player::do_xtrst},
}};

}  // namespace

const Command* find_command(std::uint8_t code) {
    for (const Command& c : commands)
        if (c.code == code) return &c;
    return nullptr;
}

}  // namespace tapsmith::xsvf
