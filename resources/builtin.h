// The built-in assets as the build embeds them (see cmake/Embed.cmake): the bytes of each
// committed file under resources/ and their count.
#pragma once

extern const unsigned char palette_bin_data[];
extern const unsigned long palette_bin_size;
extern const unsigned char picture_bin_data[];
extern const unsigned long picture_bin_size;
extern const unsigned char animation_bin_data[];
extern const unsigned long animation_bin_size;
extern const unsigned char standard_bnk_data[];
extern const unsigned long standard_bnk_size;
extern const unsigned char title_rol_data[];
extern const unsigned long title_rol_size;
// The window's icon: 256 x 256 RGBA, the ringed planet on a transparent ground.
extern const unsigned char icon_rgba_data[];
extern const unsigned long icon_rgba_size;
