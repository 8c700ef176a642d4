// The game toolkit DARU20: graphics, PCX pictures, palette, the extended-
// memory store, the keyboard handler, the tick timer, the mouse layer and the
// capture and stretch routines, written on the emulated PC (platform/pc.h).
#pragma once

#include "toolkit/capture.h"
#include "toolkit/graphics.h"
#include "toolkit/keyboard.h"
#include "toolkit/mouse.h"
#include "toolkit/palette.h"
#include "toolkit/pcx.h"
#include "toolkit/session.h"
#include "toolkit/timer.h"
#include "toolkit/xms.h"
