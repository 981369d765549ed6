// The filter as a DAW plug-in: its names and identifiers in every format, in one place.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Velmora"
#define DISTRHO_PLUGIN_NAME "Module"
#define DISTRHO_PLUGIN_URI "urn:velmora:biquad"
#define DISTRHO_PLUGIN_CLAP_ID "velmora.biquad"

#define DAW_PLUGIN_LABEL "Module"
#define DAW_PLUGIN_MAKER "The Velmora developers"
#define DAW_PLUGIN_LICENSE "Proprietary"
#define DAW_PLUGIN_VERSION d_version(1, 0, 0)
// The VST3 class identifier's last word.
#define DAW_PLUGIN_UNIQUE_ID d_cconst('V', 'l', 'B', 'q')

// The audio ports: "Input" and the eight modulated inputs in, "  Output" out (checked
// against the pin table).
#define DISTRHO_PLUGIN_NUM_INPUTS 9
#define DISTRHO_PLUGIN_NUM_OUTPUTS 1

#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1

#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:FilterPlugin"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Filter"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "filter", "mono"
