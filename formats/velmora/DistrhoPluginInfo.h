// Velmora as a DAW plug-in: its names and identifiers in every format, in one place.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Velmora"
#define DISTRHO_PLUGIN_NAME "Velmora"
#define DISTRHO_PLUGIN_URI "urn:velmora:envelope"
#define DISTRHO_PLUGIN_CLAP_ID "velmora.envelope"

#define DAW_PLUGIN_LABEL "Velmora"
#define DAW_PLUGIN_MAKER "The Velmora developers"
#define DAW_PLUGIN_LICENSE "Proprietary"
#define DAW_PLUGIN_VERSION d_version(1, 0, 4)
// The VST3 class identifier's last word.
#define DAW_PLUGIN_UNIQUE_ID d_cconst('V', 'l', 'm', 'r')

// The audio ports: "Gate" in, "Envelope Out" out (checked against the pin table).
#define DISTRHO_PLUGIN_NUM_INPUTS 1
#define DISTRHO_PLUGIN_NUM_OUTPUTS 1

#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1

// The editor, when the build has one (the cmake function says so).
#ifndef DAW_PLUGIN_HAS_UI
#define DAW_PLUGIN_HAS_UI 0
#endif
#define DISTRHO_PLUGIN_HAS_UI DAW_PLUGIN_HAS_UI
#define DISTRHO_UI_USE_CAIRO 1
#define DISTRHO_UI_USER_RESIZABLE 0
#define DISTRHO_UI_DEFAULT_WIDTH 401
#define DISTRHO_UI_DEFAULT_HEIGHT 201

#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:EnvelopePlugin"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Generator"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "mono"
