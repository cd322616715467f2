// The resampler's filter designs as the build embeds them (see cmake/Embed.cmake): the bytes of
// resources/resampler.txt and their count.
#pragma once

extern const unsigned char resampler_txt_data[];
extern const unsigned long resampler_txt_size;
