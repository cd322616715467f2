// The resampler's filter tables as the build embeds them (see cmake/Embed.cmake): the bytes of
// resources/resampler_48000.bin and resampler_44100.bin and their counts.
#pragma once

extern const unsigned char resampler_48000_bin_data[];
extern const unsigned long resampler_48000_bin_size;
extern const unsigned char resampler_44100_bin_data[];
extern const unsigned long resampler_44100_bin_size;
