// The part of the libretro API (version 1) that the z20 core uses, declared
// from the API's public documentation: the entry points a frontend calls,
// the callbacks it hands the core, and the environment calls, devices and
// keys the core names. Only the core's own files include this header.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RETRO_API __attribute__((visibility("default")))

#define RETRO_API_VERSION 1

// ---- devices ------------------------------------------------------------------

#define RETRO_DEVICE_NONE 0
#define RETRO_DEVICE_JOYPAD 1
#define RETRO_DEVICE_KEYBOARD 3

// The RetroPad's buttons, named as on the SNES pad: B is the bottom face
// button, Y the left, A the right, X the top.
#define RETRO_DEVICE_ID_JOYPAD_B 0
#define RETRO_DEVICE_ID_JOYPAD_Y 1
#define RETRO_DEVICE_ID_JOYPAD_SELECT 2
#define RETRO_DEVICE_ID_JOYPAD_START 3
#define RETRO_DEVICE_ID_JOYPAD_UP 4
#define RETRO_DEVICE_ID_JOYPAD_DOWN 5
#define RETRO_DEVICE_ID_JOYPAD_LEFT 6
#define RETRO_DEVICE_ID_JOYPAD_RIGHT 7
#define RETRO_DEVICE_ID_JOYPAD_A 8
#define RETRO_DEVICE_ID_JOYPAD_X 9
#define RETRO_DEVICE_ID_JOYPAD_L 10
#define RETRO_DEVICE_ID_JOYPAD_R 11
#define RETRO_DEVICE_ID_JOYPAD_L2 12
#define RETRO_DEVICE_ID_JOYPAD_R2 13
#define RETRO_DEVICE_ID_JOYPAD_L3 14
#define RETRO_DEVICE_ID_JOYPAD_R3 15

// The modifiers a keyboard event comes with.
#define RETROKMOD_SHIFT 0x01
#define RETROKMOD_CTRL 0x02

#define RETRO_REGION_NTSC 0

#define RETRO_MEMORY_SAVE_RAM 0
#define RETRO_MEMORY_SYSTEM_RAM 2

// ---- environment calls ------------------------------------------------------------

#define RETRO_ENVIRONMENT_GET_CAN_DUPE 3             // bool*
#define RETRO_ENVIRONMENT_SET_MESSAGE 6              // const struct retro_message*
#define RETRO_ENVIRONMENT_SHUTDOWN 7                 // NULL
#define RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL 8    // const unsigned*
#define RETRO_ENVIRONMENT_SET_PIXEL_FORMAT 10        // const enum retro_pixel_format*
#define RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS 11   // const struct retro_input_descriptor*
#define RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK 12   // const struct retro_keyboard_callback*
#define RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME 18     // const bool*
#define RETRO_ENVIRONMENT_GET_LIBRETRO_PATH 19       // const char**
#define RETRO_ENVIRONMENT_GET_LOG_INTERFACE 27       // struct retro_log_callback*
#define RETRO_ENVIRONMENT_SET_CONTROLLER_INFO 35     // const struct retro_controller_info*
#define RETRO_ENVIRONMENT_SET_GEOMETRY 37            // const struct retro_game_geometry*
#define RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS 44  // uint64_t*
// Core options: the oldest interface (variables: "Description; a|b|c"),
// version 1 (definitions with values and labels) and version 2 (with
// categories); the frontend says which versions it knows.
#define RETRO_ENVIRONMENT_GET_VARIABLE 15              // struct retro_variable*
#define RETRO_ENVIRONMENT_SET_VARIABLES 16             // const struct retro_variable*
#define RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE 17       // bool*
#define RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION 52  // unsigned*
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS 53          // const struct retro_core_option_definition*
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2 67       // const struct retro_core_options_v2*

// States cannot be taken until the core has run a while: the frontend asks
// again later instead of giving up on them.
#define RETRO_SERIALIZATION_QUIRK_MUST_INITIALIZE (1 << 1)

enum retro_pixel_format {
  RETRO_PIXEL_FORMAT_0RGB1555 = 0,
  RETRO_PIXEL_FORMAT_XRGB8888 = 1,
  RETRO_PIXEL_FORMAT_RGB565 = 2,
  RETRO_PIXEL_FORMAT_UNKNOWN = 0x7fffffff
};

struct retro_message {
  const char* msg;
  unsigned frames;  // how long the frontend shows it
};

enum retro_log_level {
  RETRO_LOG_DEBUG = 0,
  RETRO_LOG_INFO,
  RETRO_LOG_WARN,
  RETRO_LOG_ERROR,
  RETRO_LOG_DUMMY = 0x7fffffff
};
typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);
struct retro_log_callback {
  retro_log_printf_t log;
};

struct retro_input_descriptor {
  unsigned port;
  unsigned device;
  unsigned index;
  unsigned id;
  const char* description;  // NULL description ends the array
};

struct retro_controller_description {
  const char* desc;
  unsigned id;
};
struct retro_controller_info {
  const struct retro_controller_description* types;
  unsigned num_types;  // an entry of zero types ends the array
};

// A key pressed (down) or released; `keycode` is a RETROK value.
typedef void (*retro_keyboard_event_t)(bool down, unsigned keycode, uint32_t character, uint16_t key_modifiers);
struct retro_keyboard_callback {
  retro_keyboard_event_t callback;
};

// ---- core options ----------------------------------------------------------------------

struct retro_variable {
  const char* key;
  const char* value;  // SET_VARIABLES: "Description; first|second|..."; GET_VARIABLE: the value set
};

#define RETRO_NUM_CORE_OPTION_VALUES_MAX 128
struct retro_core_option_value {
  const char* value;
  const char* label;  // NULL: the value itself
};
// Arrays of definitions end with a NULL key; values with a NULL value.
struct retro_core_option_definition {
  const char* key;
  const char* desc;
  const char* info;
  struct retro_core_option_value values[RETRO_NUM_CORE_OPTION_VALUES_MAX];
  const char* default_value;
};
struct retro_core_option_v2_category {
  const char* key;
  const char* desc;
  const char* info;
};
struct retro_core_option_v2_definition {
  const char* key;
  const char* desc;
  const char* desc_categorized;
  const char* info;
  const char* info_categorized;
  const char* category_key;
  struct retro_core_option_value values[RETRO_NUM_CORE_OPTION_VALUES_MAX];
  const char* default_value;
};
struct retro_core_options_v2 {
  struct retro_core_option_v2_category* categories;
  struct retro_core_option_v2_definition* definitions;
};

// ---- the core's description -----------------------------------------------------

struct retro_system_info {
  const char* library_name;
  const char* library_version;
  const char* valid_extensions;  // '|'-separated, without dots
  bool need_fullpath;            // the core reads the content from its path
  bool block_extract;
};

struct retro_game_geometry {
  unsigned base_width;
  unsigned base_height;
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;  // 0: width / height
};

struct retro_system_timing {
  double fps;
  double sample_rate;
};

struct retro_system_av_info {
  struct retro_game_geometry geometry;
  struct retro_system_timing timing;
};

struct retro_game_info {
  const char* path;
  const void* data;
  size_t size;
  const char* meta;
};

// ---- the frontend's callbacks ---------------------------------------------------------

typedef bool (*retro_environment_t)(unsigned cmd, void* data);
// `data` NULL: the frame is the same as the last one.
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height, size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
// Interleaved stereo; returns the frames taken.
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

// ---- the entry points ---------------------------------------------------------------------

RETRO_API void retro_set_environment(retro_environment_t);
RETRO_API void retro_set_video_refresh(retro_video_refresh_t);
RETRO_API void retro_set_audio_sample(retro_audio_sample_t);
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t);
RETRO_API void retro_set_input_poll(retro_input_poll_t);
RETRO_API void retro_set_input_state(retro_input_state_t);

RETRO_API void retro_init(void);
RETRO_API void retro_deinit(void);
RETRO_API unsigned retro_api_version(void);
RETRO_API void retro_get_system_info(struct retro_system_info* info);
RETRO_API void retro_get_system_av_info(struct retro_system_av_info* info);
RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device);
RETRO_API void retro_reset(void);
RETRO_API void retro_run(void);

RETRO_API size_t retro_serialize_size(void);
RETRO_API bool retro_serialize(void* data, size_t size);
RETRO_API bool retro_unserialize(const void* data, size_t size);
RETRO_API void retro_cheat_reset(void);
RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code);

RETRO_API bool retro_load_game(const struct retro_game_info* game);
RETRO_API bool retro_load_game_special(unsigned game_type, const struct retro_game_info* info, size_t num_info);
RETRO_API void retro_unload_game(void);
RETRO_API unsigned retro_get_region(void);
RETRO_API void* retro_get_memory_data(unsigned id);
RETRO_API size_t retro_get_memory_size(unsigned id);

// ---- keys (RETROK values, for the keyboard callback) -------------------------------------------

enum retro_key {
  RETROK_UNKNOWN = 0,
  RETROK_BACKSPACE = 8,
  RETROK_TAB = 9,
  RETROK_RETURN = 13,
  RETROK_PAUSE = 19,
  RETROK_ESCAPE = 27,
  RETROK_SPACE = 32,
  RETROK_QUOTE = 39,
  RETROK_COMMA = 44,
  RETROK_MINUS = 45,
  RETROK_PERIOD = 46,
  RETROK_SLASH = 47,
  RETROK_0 = 48,  // RETROK_1 .. RETROK_9 follow
  RETROK_SEMICOLON = 59,
  RETROK_EQUALS = 61,
  RETROK_LEFTBRACKET = 91,
  RETROK_BACKSLASH = 92,
  RETROK_RIGHTBRACKET = 93,
  RETROK_BACKQUOTE = 96,
  RETROK_a = 97,  // RETROK_b .. RETROK_z follow
  RETROK_z = 122,
  RETROK_DELETE = 127,
  RETROK_KP0 = 256,  // RETROK_KP1 .. RETROK_KP9 follow
  RETROK_KP_PERIOD = 266,
  RETROK_KP_DIVIDE = 267,
  RETROK_KP_MULTIPLY = 268,
  RETROK_KP_MINUS = 269,
  RETROK_KP_PLUS = 270,
  RETROK_KP_ENTER = 271,
  RETROK_UP = 273,
  RETROK_DOWN = 274,
  RETROK_RIGHT = 275,
  RETROK_LEFT = 276,
  RETROK_INSERT = 277,
  RETROK_HOME = 278,
  RETROK_END = 279,
  RETROK_PAGEUP = 280,
  RETROK_PAGEDOWN = 281,
  RETROK_F1 = 282,  // RETROK_F2 .. RETROK_F12 follow
  RETROK_F12 = 293,
  RETROK_NUMLOCK = 300,
  RETROK_CAPSLOCK = 301,
  RETROK_SCROLLOCK = 302,
  RETROK_RSHIFT = 303,
  RETROK_LSHIFT = 304,
  RETROK_RCTRL = 305,
  RETROK_LCTRL = 306,
  RETROK_RALT = 307,
  RETROK_LALT = 308,
  RETROK_LSUPER = 311,
  RETROK_RSUPER = 312,
  RETROK_PRINT = 316,
  RETROK_MENU = 319,
  RETROK_OEM_102 = 323,
  RETROK_LAST
};

#ifdef __cplusplus
}
#endif
